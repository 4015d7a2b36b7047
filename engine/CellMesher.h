// The stock cell as a mesh whose size follows the screen: the top surface of
// a cell's height samples refined only where a coarse triangle strays from the
// heights under it by more than the allowed error, the cell's four edges hung
// down to the stock's bottom (the side walls on the stock's border, skirts that
// close any gap to a neighbour meshed at another level inside it) and one
// bottom face per cell.
//
// Plain arithmetic, no OpenGL: the display calls it per cell and level, and a
// solid written to a file can call it with level 0 (every sample kept where
// the surface is not flat).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BlockCell.h"

// Level L allows an error of 2^(L-1) sample spacings: about half a screen
// pixel when the level suits the view. Levels below 0 are for views zoomed in
// past a pixel per sample (a sample spans 2^-L pixels or more).
double LevelMaxError(int level, double sampleSpacing);

// The smallest square a level splits down to where the error asks for it:
// half its nominal step of 2^L samples, under a pixel, so that a cut or a wall
// a pixel wide always holds a corner; 1 (every sample) at levels 0 and 1.
int LevelMinSquare(int level);

// The level for cells whose sample spacing shows as samplePixels screen
// pixels: the smallest L at which 2^L samples span at least a pixel, so that a
// coarse triangle spans about one to two pixels and the error allowed is
// about half a pixel. At level 0 and below every sample may be a corner.
int LevelForSamplePixels(double samplePixels);

// Where a cell shows on the screen, from the view's matrices (column-major, as
// OpenGL keeps them) and viewport, for the box [min, max] of the cell in the
// model coordinates the matrices take.
struct CellOnScreen {
    // Some of the box lies inside the viewport.
    bool visible = false;
    // Pixels that one sample spacing spans along the longest of x, y and z
    // (in an orthographic view the same at every turn of the view).
    double samplePixels = 0.0;
};
CellOnScreen ProjectCell(const double modelview[16], const double projection[16],
                         const int viewport[4], const double boxMin[3], const double boxMax[3],
                         double sampleSpacing);

// An indexed triangle mesh: three coordinates per vertex, three vertex indices
// per triangle, counter-clockwise seen from outside the solid. Triangles come
// in the order top surface, walls and skirts, bottom face.
struct CellMesh {
    std::vector<float> xyz;
    std::vector<std::uint32_t> indices;
    int topTriangles = 0;
    int wallTriangles = 0;
    int bottomTriangles = 0;
    int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

// The mesh of a cell of n x n sample points (BlockCell::points, row i column j
// at i * n + j). Heights at or below bottomZ are pulled to it and a top
// triangle whose corners are all there is left out (cut through). A square of
// samples stays two triangles (diagonal from its lowest to its highest corner
// index, as the full-detail cell has it) when every height under it lies
// within maxError of them; otherwise it is split into four, down to squares
// of minSquare samples a side. A square next to
// finer ones is fanned around its centre so that its edges meet theirs: the
// surface is then within 2 * maxError of every sample. maxError 0 keeps every
// sample that is not on a plane with its neighbours.
void MeshCell(const BlockCell& cell, int n, double maxError, double bottomZ, CellMesh& out,
              int minSquare = 1);

// The mesh flat-shaded for drawing: per triangle three (normal, corner) pairs
// of three floats each, the layout of GL_N3F_V3F.
void FlatShadedArray(const CellMesh& mesh, std::vector<float>& out);

// The mesh flat-shaded for drawing by index with the last corner of each
// triangle giving its colour (flat shading's provoking vertex): the mesh's
// vertices (normal, corner) first, then per triangle a copy of its last
// corner with the triangle's normal; three indices per triangle. About half
// the vertices of FlatShadedArray to light.
void FlatShadedIndexed(const CellMesh& mesh, std::vector<float>& vertices,
                       std::vector<std::uint32_t>& indices);
