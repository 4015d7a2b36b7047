(Fault: line 7 cuts with no feed. The F on line 6 is too small for the record's)
(single-precision feed, which the host hands over as 0, as a host does for a G1 before any F)
G21 G90 G17
T1 M6
G0 Z5
G0 X0 Y0 F0.0000000000000000000000000000000000000000000000000000000000001
G1 Z-1
G1 X30 Y10 F800
G0 Z5
