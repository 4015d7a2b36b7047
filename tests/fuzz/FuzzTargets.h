// The bodies of the fuzz targets, shared by the libFuzzer entry points and by
// the test that replays the stored inputs in every normal test run.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as a Tools.dat; whatever was read must write and read back
// to the same crib. Aborts on a broken property.
int fuzzToolDatabase(const uint8_t* data, size_t size);

// Imports the bytes as a text tool table into a small crib and exports the
// result; checks the counts and the shape of the written table.
int fuzzToolTable(const uint8_t* data, size_t size);
