(Fault: line 7 cuts sideways 15 mm deep with the 3 mm end mill, whose flutes are 12 mm long)
G21 G90 G17
T2 M6
G0 Z5
G0 X0 Y0
G1 Z-15 F100
G1 X30 F300
G0 Z5
G0 X10 Y10
G1 X20 F300
