(A 20 x 10 mm pocket 2 mm deep with corners of radius 3, and a slot 1 mm deep,)
(both cut with a 6 mm end mill, T1. The rapid moves at Z5 to -10,-10 and 45,20)
(make the stock 55 x 30 mm; the pocket goes through it, the slot does not.)
G21 G90 G17
T1 M6
G0 Z5
G0 X-10 Y-10
G0 X45 Y20
(pocket: three rows 2 mm apart inside X0..20 Y0..10, then round the walls)
G0 X3 Y3
G1 Z-2 F200
G1 X17 F600
G1 Y5
G1 X3
G1 Y7
G1 X17
G1 Y3
G1 X3
G1 Y7
G0 Z5
(slot: X27..33, Y-3..13 with round ends)
G0 X30 Y0
G1 Z-1 F200
G1 Y10 F600
G0 Z5
G0 X0 Y0
M2
