// The GL-free side of C3dObject and the material table.
#include <gtest/gtest.h>

#include "geometry/3dObject.h"
#include "geometry/MaterialTable.h"

namespace {

TEST(C3dObjectData, StartsAsAnUnplacedDownwardObject) {
    C3dObject obj;
    EXPECT_EQ(obj.direction, GLPoint(0, 0, -1, 0));
    EXPECT_EQ(obj.position, GLPoint());
    EXPECT_EQ(obj.displayList, 0u);
    EXPECT_FALSE(obj.listStale);
    EXPECT_EQ(obj.materialIndex, 0);
    EXPECT_TRUE(obj.contours.empty());
}

TEST(C3dObjectData, ContourAppendsUpToTheIndex) {
    C3dObject obj;
    Polydata& third = obj.Contour(2);
    EXPECT_EQ(obj.contours.size(), 3u);
    third.push_back(GLPoint(1, 2, 3));
    // Growing further keeps earlier contours (and references to them) intact.
    obj.Contour(5).push_back(GLPoint(4, 5, 6));
    EXPECT_EQ(obj.contours.size(), 6u);
    EXPECT_EQ(&obj.Contour(2), &third);
    EXPECT_EQ(third.size(), 1u);
    EXPECT_TRUE(obj.Contour(0).empty());
    EXPECT_THROW(obj.Contour(-1), std::out_of_range);
}

TEST(C3dObjectData, CopiesOwnTheirContoursButNeverTheList) {
    C3dObject a;
    a.Contour(0).push_back(GLPoint(1, 0, 0));
    a.vertices = {{1, 2, 3}};
    a.displayList = 7;
    C3dObject b(a);
    EXPECT_EQ(b.displayList, 0u);
    EXPECT_EQ(b.Contour(0).size(), 1u);
    EXPECT_NE(&b.Contour(0), &a.Contour(0));
    EXPECT_EQ(b.vertices.size(), 1u);
    // Assigning over an object with a list of its own keeps that name for the
    // owner to delete and marks it stale.
    C3dObject c;
    c.displayList = 9;
    c = a;
    EXPECT_EQ(c.displayList, 9u);
    EXPECT_TRUE(c.listStale);
    EXPECT_EQ(c.vertices.size(), 1u);
}

TEST(MaterialTable, RowsAsTheMaterialListHasThem) {
    EXPECT_STREQ(materialNames[0], "Emerald");
    EXPECT_STREQ(materialNames[2], "Obsidean");
    EXPECT_STREQ(materialNames[12], "Black Plastic");
    EXPECT_STREQ(materialNames[24], "Grey");
    // The values that differ from commonly published tables.
    EXPECT_EQ(materialTable[1][3], 0.24);
    EXPECT_EQ(materialTable[1][4], 0.89);
    EXPECT_EQ(materialTable[1][5], 0.23);
    EXPECT_EQ(materialTable[5][5], 0.29102);
    EXPECT_EQ(materialTable[16][6], 0.2);
    EXPECT_EQ(materialTable[13][4], 0.5098039);
    EXPECT_EQ(materialTable[13][5], 0.509803);
    EXPECT_EQ(materialTable[18][9], 0.078);
    EXPECT_EQ(materialTable[20][9], 0.078125);
    const double tool[10] = {0, 0, 0.3, 0, 0, 0.3, 0.9, 0.9, 0.9, 0.9};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(materialTable[toolMaterialIndex][c], tool[c]);
}

} // namespace
