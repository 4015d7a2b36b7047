// Tarsk4Core.so: the core library as the plug-in loads it. Everything is in
// kerfo_hostcore, linked in whole; this unit only gives the module a source.
#include "host/core/TarskCore.h"
