#pragma once
// The image layer: decodes "png", "jpg", "tga", "bmp" and the other formats stb_image reads, and
// uploads them as core-profile GL textures. The calls and flag values are the ones the texture
// code was written against.
//
// Uploads: 1 channel as R8 seen as grey (swizzle r,r,r,1), 2 channels as RG8 seen as grey plus
// alpha (swizzle r,r,r,g), 3 as RGB8, 4 as RGBA8. Mipmaps come from glGenerateMipmap; with
// SOIL_FLAG_COMPRESS_TO_DXT, 3-channel images become DXT1 and 4-channel ones DXT5 (stb_dxt), their
// mip levels made by box filtering before compression.
#include <GL/glew.h>

enum {
    SOIL_LOAD_AUTO = 0,
    SOIL_LOAD_L = 1,
    SOIL_LOAD_LA = 2,
    SOIL_LOAD_RGB = 3,
    SOIL_LOAD_RGBA = 4,
};

enum {
    SOIL_CREATE_NEW_ID = 0,
};

enum {
    SOIL_FLAG_MIPMAPS = 2,
    SOIL_FLAG_TEXTURE_REPEATS = 4,
    SOIL_FLAG_COMPRESS_TO_DXT = 32,
};

// Decodes the file. Returns the pixels (rows top first, `*channels` bytes per pixel, or
// `force_channels` bytes when that is 1 to 4) or null when the file is missing or does not decode.
// Free the pixels with SOIL_free_image_data.
unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels, int force_channels);

// As SOIL_load_image, from bytes in memory.
unsigned char* SOIL_load_image_from_memory(const unsigned char* buffer, int buffer_length, int* width,
                                           int* height, int* channels, int force_channels);

void SOIL_free_image_data(unsigned char* img_data);

// Decodes the file and uploads it to GL_TEXTURE_2D. `reuse_texture_ID` 0 (SOIL_CREATE_NEW_ID)
// generates a new texture; otherwise that texture is respecified. Returns the texture id, or 0
// when the file does not decode or cannot be uploaded (a new id is then deleted again, a reused
// one is left as it was). Leaves GL_TEXTURE_2D of the active unit bound to the result.
GLuint SOIL_load_OGL_texture(const char* filename, int force_channels, GLuint reuse_texture_ID, unsigned int flags);

// As SOIL_load_OGL_texture, from decoded pixels (rows top first).
GLuint SOIL_create_OGL_texture(const unsigned char* data, int* width, int* height, int channels,
                               GLuint reuse_texture_ID, unsigned int flags);

// Why the last call of this layer failed ("" after a success).
const char* SOIL_last_result(void);
