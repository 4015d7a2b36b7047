(Fault: the G0 on line 10 drops into the stock instead of feeding down)
G21 G90 G17
T1 M6
G0 Z5
G0 X0 Y0
G1 Z-1 F200
G1 X30 F800
G0 Z5
G0 X10 Y15
G0 Z-1
G1 X20 F800
G0 Z5
