// The one place the stb single-file libraries are compiled (the shared libstb is not
// linked: phones do not have it).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
