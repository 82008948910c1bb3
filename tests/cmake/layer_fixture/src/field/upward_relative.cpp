// Includes a sibling layer's header through a relative path: refused.
#include "../render/render.h"
