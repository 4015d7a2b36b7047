// The cut stock as a closed solid for export: a height field meshed with
// merged triangles within a vertical tolerance, walls around the stock and
// around every cut-through region, and the bottom face.
//
// The full-detail surface passes through the pixel corners of the depth grid,
// each at the mean height of the pixels that meet there (the mean keeps the
// volume of the pixels: every pixel hands a quarter of itself to each of its
// corners). A corner at the stock bottom holds no material; the solid is the
// region of triangles whose three corners hold material, so cut-through
// regions are holes with walls. The surface is simplified as a right-triangle
// hierarchy (each triangle halves along its longest edge; a triangle is split
// when some corner inside it lies further than the tolerance from its plane,
// and the split of an edge is shared by both triangles on it), so the mesh
// has no T-junctions and no point of it is further than the tolerance,
// vertically, from the full-detail surface. Tiles of at most 1024 x 1024
// corners keep the working memory small; their shared borders keep every
// corner.
//
// Material no thicker than the tolerance (slivers left standing on the
// bottom, say by a ball's scallops where the cut reaches it) is left out: the
// exported surface stays within the tolerance of the full-detail one, and the
// solid does not shatter into walls around them.
//
// The result is closed and manifold (every edge has exactly two triangles,
// in opposite directions), its normals point outward. Independent of the
// display's cells: plain arithmetic, no OpenGL.
#pragma once

#include <cstdint>
#include <vector>

// Heights of the depth grid's pixels, row by row from the row at yMin, each
// row from xMin; heights below bottom count as bottom.
struct StockHeights {
    const float* z = nullptr;
    int pixelsX = 0;
    int pixelsY = 0;
    double xMin = 0.0, yMin = 0.0, xMax = 0.0, yMax = 0.0;
    double bottom = -1.0;
};

struct StockMesh {
    // x, y, z of every vertex.
    std::vector<double> vertices;
    // Three vertex indices per triangle, counter-clockwise seen from outside.
    std::vector<std::uint32_t> triangles;
    std::size_t TriangleCount() const { return triangles.size() / 3; }
    std::size_t VertexCount() const { return vertices.size() / 3; }
};

// Meshes the stock within tolerance (job units, vertically); tolerance 0
// keeps every pixel corner (the full-detail mesh). Corners that were dropped
// to keep the solid manifold where two holes touch at a single corner are
// counted in pinchedCorners when given.
StockMesh MeshStock(const StockHeights& heights, double tolerance,
                    std::size_t* pinchedCorners = nullptr);

// The full-detail surface's height at pixel corner (i, j), 0 <= i <= pixelsX,
// 0 <= j <= pixelsY.
double CornerHeight(const StockHeights& heights, int i, int j);

// Figures of a mesh for checks: the volume it encloses, the edges that do
// not have exactly one triangle going each way (0 for a closed, manifold,
// consistently oriented mesh).
double MeshVolume(const StockMesh& mesh);
std::size_t BadEdges(const StockMesh& mesh);
