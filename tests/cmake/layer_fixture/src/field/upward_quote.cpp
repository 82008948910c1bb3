// Includes a sibling layer's header in quotes: refused.
#include "render/render.h"
