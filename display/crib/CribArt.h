// The Tool Crib's pictures, drawn here rather than shipped: the tree's three
// 32 x 32 tool icons (flat-ended cutter, ball-nosed cutter, V-bit; the
// tools lie across the upper half, which is what a tree row shows) and its
// 16 x 16 collapse and expand buttons (a circled minus and a circled plus).
#pragma once

#include <wx/bitmap.h>

enum CribIcon : int { kIconEndMill = 0, kIconBallMill = 1, kIconVBit = 2 };

wxBitmap CribToolIcon(int kind);
wxBitmap CribButtonBitmap(bool expanded);
