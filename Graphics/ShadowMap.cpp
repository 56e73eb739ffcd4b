/*
 * Builds the GL objects of one shadow map in two stages. The first makes a framebuffer with a
 * moments colour texture and a depth texture and checks that it is complete; the second makes two
 * colour-only framebuffers for blurring, and is reached only if the first passed. The size and the
 * result texture are set last, so they keep their initial zeros after a failure. A GL context must
 * be current.
 */
#include "Graphics/ShadowMap.h"

#include <GL/glew.h>

#include "Graphics/RenderView.h"

namespace {
// Acts on whatever texture is bound to GL_TEXTURE_2D, so the caller binds first.
void Filters(GLenum wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}
} // namespace

bool ShadowMap::Init() {
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kSize, kSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    Filters(GL_CLAMP_TO_BORDER);
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    // One format serves the moments and both blur textures, so a blur pass writes the same kind of
    // texel it reads.
    const GLenum rgb16f = RenderableRGB16F();
    glGenTextures(1, &momentsTexture);
    glBindTexture(GL_TEXTURE_2D, momentsTexture);
    Filters(GL_CLAMP_TO_BORDER);
    // Outside the map reads as the far plane, unoccluded (GL's default border would be depth 0).
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(rgb16f), kSize, kSize, 0, GL_RGB, GL_FLOAT, nullptr);
    glGenerateMipmap(GL_TEXTURE_2D);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, momentsTexture, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }

    glGenFramebuffers(2, blurFramebuffers);
    glGenTextures(2, blurTextures);
    // Edge clamping makes samples beyond the border repeat the outermost texel instead of mixing
    // in the white border used above.
    for (int i = 0; i < 2; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, blurFramebuffers[i]);
        glBindTexture(GL_TEXTURE_2D, blurTextures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(rgb16f), kSize, kSize, 0, GL_RGB, GL_FLOAT, nullptr);
        Filters(GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blurTextures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    resultTexture = momentsTexture;
    width = kSize;
    height = kSize;
    return true;
}
