// A header of a layer beside field: field must not include it.
#pragma once
