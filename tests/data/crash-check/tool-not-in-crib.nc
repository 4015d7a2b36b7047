(Fault: line 9 changes to T20, which the tool crib lacks: lines 11 to 13 cut nothing)
G21 G90 G17
T1 M6
G0 Z5
G0 X0 Y0
G1 Z-1 F200
G1 X30 F800
G0 Z5
T20 M6
G0 X10 Y10
G1 Z-1 F200
G1 X20 F800
G0 Z5
