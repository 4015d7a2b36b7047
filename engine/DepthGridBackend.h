// Which of the two ways of computing the depth grid a stock block uses: the
// OpenGL pass (the cutter rendered into an off-screen depth buffer) or the
// CPU pass (the cutter's lower envelope stamped into the grid's copy). Both
// give the same grid; the CPU pass is much faster where OpenGL is a software
// rasteriser, and it works where no OpenGL context can be made at all.
#pragma once

#include <string>

enum class DepthGridBackend { OpenGL, Cpu };

// What the user asked for: Automatic picks the CPU pass when the renderer is
// a software rasteriser or no context can be made, OpenGL otherwise.
enum class DepthGridChoice { Automatic, OpenGL, Cpu };

// "gl" or "cpu" (any case); false for anything else.
bool ParseDepthGridChoice(const std::string& text, DepthGridChoice& choice);

// The choice after the environment variable KERFO_DEPTH_GRID (gl|cpu) has had
// its say: an explicit choice stands, Automatic takes the variable when it is
// set to one of the two. An unknown value is ignored; when bad is given it
// gets that value.
DepthGridChoice ResolveDepthGridChoice(DepthGridChoice choice, std::string* bad = nullptr);

// True for Mesa's software rasterisers (llvmpipe, softpipe, swrast) by the
// GL_RENDERER text.
bool IsSoftwareRenderer(const std::string& renderer);

// "OpenGL" or "CPU", as the host log and kerfo-sim's summary name it.
const char* DepthGridBackendName(DepthGridBackend backend);
