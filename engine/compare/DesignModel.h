// The design model: the part the job is meant to cut, read from an STL file.
//
// Binary and ASCII STL are told apart by their content, not their name: a
// file whose size is exactly what its binary header announces is binary;
// otherwise one that begins with "solid" is read as ASCII. The coordinates
// are taken as they stand, in the job's coordinates and units (CAM programs
// export the model in the frame the job was written in), so a millimetre job
// wants a millimetre model and an inch job an inch model.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct DesignTriangle {
    float v[3][3]; // three corners, x y z each
};

struct DesignModel {
    std::vector<DesignTriangle> triangles;
    bool binary = false;
    // Bounds of all corners (meaningful once triangles is not empty).
    double min[3] = {0.0, 0.0, 0.0};
    double max[3] = {0.0, 0.0, 0.0};
};

// Files larger than this are refused before they are read.
constexpr std::size_t kMaxDesignFileBytes = std::size_t(1) << 30;
// A model with more triangles than this is refused.
constexpr std::size_t kMaxDesignTriangles = 20000000;

// Reads path into model. False with a message that names the file and says
// what is wrong (missing, not a file, empty, truncated, too large, not an
// STL, a bad number at a line, no triangles).
bool ReadDesignStl(const std::string& path, DesignModel& model, std::string& error);
// The same for a file's bytes already in memory; name is used in messages.
bool ParseDesignStl(const std::string& bytes, const std::string& name, DesignModel& model,
                    std::string& error);
