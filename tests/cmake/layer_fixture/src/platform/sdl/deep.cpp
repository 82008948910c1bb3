// A file in a layer's subfolder, including a header of a layer above it.
#include <field/allowed.h>
