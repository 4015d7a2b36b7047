(Fault: line 7 plunges the 6 mm end mill at 1000 mm/min; its plunge rate is 300)
G21 G90 G17
T1 M6
G0 Z5
G0 X0 Y0
G1 Z-1 F200
G1 Z-3 F1000
G1 X30 F800
G1 Y20
G0 Z5
