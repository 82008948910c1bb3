// Includes a sibling layer's header in angle brackets: refused.
#include <render/render.h>
