(A clean pocket: slow plunges, feeds on every cut, rapids only above the stock)
G21 G90 G17
T1 M6
G0 Z5
G0 X0 Y0
G1 Z-2 F200
G1 X30 F800
G1 Y20
G1 X0
G1 Y0
G0 Z5
G0 X10 Y10
G1 Z-1 F200
G1 X20 F800
G0 Z5
