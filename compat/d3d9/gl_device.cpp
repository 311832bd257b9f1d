/*
 * Implements the Direct3D 9 interfaces on an OpenGL 3.3 core context that SDL creates or the
 * window layer lends. Device setters mostly store their value in a DeviceState and mark what went
 * stale; the next draw call passes through PrepareDraw, which turns the stale parts into GL state,
 * a program and uniforms. Textures, surfaces and buffers pair system memory that callers lock with
 * a GL object, and lock callbacks move data between the two. Images are stored with D3D's top row
 * first, so the flip happens only when Present blits to the window. Resources and devices share
 * ownership of the context, which therefore outlives them.
 */
#include "compat/d3d9/gl_device.hpp"

// Must come before glcorearb.h: that header declares the GL functions as callable prototypes only
// when this is defined, and the code below calls them directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <unordered_map>

#include "compat/d3d9/gl_ffp.hpp"
#include "compat/d3d9/gl_mojo.hpp"
#include "compat/d3d9/resources.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/window.hpp"

namespace lark_d3d9 {

namespace {

// ---- formats ----

struct GlFormat {
  // The last two are the layout of the pixels in system memory. Both stay 0 for block-compressed
  // and depth formats, which do not go through glTexImage2D; an internal format of 0 means the
  // format has no GL counterpart here.
  GLenum internal = 0, format = 0, type = 0;
  bool compressed = false;
};

// D3D names channels from the highest bit down, so A8R8G8B8 is 0xAARRGGBB with blue in the lowest
// byte. GL_BGRA with a _REV type reads the same word starting from its low bits, which is why no
// swizzling is needed on upload or read-back. X formats get an internal format without alpha, so
// they sample as opaque.
GlFormat FormatFor(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    case D3DFMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    case D3DFMT_R5G6B5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
    case D3DFMT_X1R5G5B5: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
    case D3DFMT_A1R5G5B5: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
    case D3DFMT_A4R4G4B4: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
    case D3DFMT_DXT1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case D3DFMT_DXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    case D3DFMT_DXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    case D3DFMT_D16: return {GL_DEPTH_COMPONENT16, 0, 0, false};
    case D3DFMT_D24X8: return {GL_DEPTH_COMPONENT24, 0, 0, false};
    case D3DFMT_D24S8: return {GL_DEPTH24_STENCIL8, 0, 0, false};
    default: return {};
  }
}

// Besides render targets, this is the test for any uncompressed colour format the layer handles:
// textures, offscreen surfaces and format checks use it too. Each format listed needs a full entry
// in FormatFor, since uploads and read-backs use its format and type.
bool IsRenderableColor(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
      return true;
    default:
      return false;
  }
}

// The colour is packed as 0xAARRGGBB and comes out in the RGBA order GL wants: 0x80FF0000 gives
// {1, 0, 0, 0.502}.
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// Serves colour and alpha factors alike, because GL reads a colour factor in the alpha position as
// the alpha component. A value that is not listed falls back to GL_ONE.
GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// Plain addition is the fallback, so both D3DBLENDOP_ADD and an unknown value end there.
GLenum BlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Mirror-once needs an extension. Without it the coordinate is clamped to the edge, which agrees
// for coordinates from 0 to 1 and differs below 0: -0.3 should read the texel at 0.3 but reads the
// one at 0. Wrap and unknown values become GL_REPEAT.
GLenum AddressMode(DWORD a, bool mirrorOnce) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// ---- what resources and the device share: the context, kept alive by every GL object ----

struct GlImage;

// Also the owner of every surface: reads rendered pixels back at lock time and uploads written ones at
// unlock (through texture unit 7, which draws never use).
struct GlContext : SurfaceOwner {
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;     // the window layer's window, when the context is its own
  bool ownWindow = false;  // a hidden window made for the device, with a context of ours
  SDL_GLContext context = nullptr;
  // Made at the first lock that has to read pixels back, so a context that needs no read-back has
  // none.
  GLuint readFbo = 0;
  // Runs when the last ContextRef goes, after the owners have deleted their GL objects. The
  // context has to be current for the framebuffer to be deleted, and it goes before the window it
  // was made for. With hwnd set, context and window belong to the window layer and stay alive.
  ~GlContext() {
    if (context) {
      MakeCurrent();
      if (readFbo) glDeleteFramebuffers(1, &readFbo);
      if (!hwnd) SDL_GL_DeleteContext(context);
    }
    if (ownWindow && window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Resource calls and each draw come through here, so the SDL call is made only when another
  // context is current.
  void MakeCurrent() const {
    if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
  }
  void SurfaceLocked(SurfaceImpl* surface, const RECT& rect, DWORD flags) override;
  void SurfaceUnlocked(SurfaceImpl* surface, const RECT& rect, DWORD flags) override;
};
using ContextRef = std::shared_ptr<GlContext>;

// The GL object behind a surface: a texture level (of a texture or a standalone colour surface) or a
// depth renderbuffer. Offscreen plain surfaces have none.
struct GlImage {
  // A name of 0 means there is no such object. Colour images have only a texture and depth
  // surfaces only a renderbuffer, and much of the code tells the two apart by which name is set.
  GLuint tex = 0;
  GLenum target = GL_TEXTURE_2D;
  GLuint rb = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool gpuOwned = false;  // rendered into: the GL copy is the true one
  unsigned levels = 1;
};

// GL numbers the six cube faces consecutively in D3D's order (+X, -X, +Y, -Y, +Z, -Z), so face 3
// is the negative Y target. For a 2D image the face is ignored.
GLenum FaceTarget(const GlImage& img, UINT face) {
  return img.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}

// Gives every level of every face its storage up front, so that later unlocks can use sub-image
// uploads and a level can be attached to a framebuffer. The image's format and target must be set
// and the context must be current before the call.
void AllocateLevels(GlImage& img, UINT width, UINT height, UINT faces, UINT levels) {
  GlFormat f = FormatFor(img.format);
  glGenTextures(1, &img.tex);
  glActiveTexture(GL_TEXTURE7);  // the unit draws never use
  glBindTexture(img.target, img.tex);
  glTexParameteri(img.target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL expects a mip chain down to 1 x 1 by default. A texture with fewer levels would count as
  // incomplete and sample as black, so the chain is cut at the last level that exists.
  glTexParameteri(img.target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  img.levels = levels;
  for (UINT face = 0; face < faces; face++)
    for (UINT l = 0; l < levels; l++) {
      UINT w = LevelSize(width, l), h = LevelSize(height, l);
      GLenum t = FaceTarget(img, face);
      if (f.compressed) {
        // Compressed storage is given zeroed blocks of exactly the level's size, since GL refuses
        // a byte count that does not fit the dimensions.
        std::vector<BYTE> zero(size_t(FormatPitch(img.format, w)) * FormatRows(img.format, h));
        glCompressedTexImage2D(t, GLint(l), f.internal, GLsizei(w), GLsizei(h), 0, GLsizei(zero.size()), zero.data());
      } else {
        // A null pointer only reserves the storage; the texels are undefined until something is
        // uploaded or rendered.
        glTexImage2D(t, GLint(l), GLint(f.internal), GLsizei(w), GLsizei(h), 0, f.format, f.type, nullptr);
      }
    }
  glBindTexture(img.target, 0);
  // Unit 0 is left active because other code, such as the temporary upload in StretchRect, binds
  // to whichever unit is active and counts on it being 0.
  glActiveTexture(GL_TEXTURE0);
}

// The context must be current. The names are cleared, so a second call deletes nothing.
void DeleteImage(GlImage& img) {
  if (img.tex) glDeleteTextures(1, &img.tex);
  if (img.rb) glDeleteRenderbuffers(1, &img.rb);
  img.tex = img.rb = 0;
}

void GlContext::SurfaceLocked(SurfaceImpl* s, const RECT& r, DWORD flags) {
  auto* img = static_cast<GlImage*>(s->user);
  // Only an image that is rendered into can be newer than its system-memory copy, so other
  // surfaces need no read-back. A discarding lock gives up the old contents, and depth surfaces
  // have no texture to read from.
  if (!img || !img->gpuOwned || !img->tex || (flags & D3DLOCK_DISCARD)) return;
  MakeCurrent();
  if (!readFbo) glGenFramebuffers(1, &readFbo);
  GlFormat f = FormatFor(s->Desc().Format);
  UINT bpp = BitsPerPixel(s->Desc().Format) / 8;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(*img, s->face), img->tex,
                         GLint(s->level));
  // GL counts the row length in pixels and the pitch is in bytes: 3200 bytes at 4 bytes per pixel
  // are 800 pixels. This lets a partial rectangle land in the full-width surface memory.
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(s->Pitch() / bpp));
  // Points at the rectangle's first pixel. With a pitch of 3200 and 4 bytes per pixel, left 10 and
  // top 2 give 2 * 3200 + 40 = 6440. The same coordinates go to glReadPixels unflipped, because
  // row 0 of the texture is the top row.
  BYTE* dst = s->Bits() + size_t(r.top) * s->Pitch() + size_t(r.left) * bpp;
  glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, f.format, f.type, dst);
  // The row length is context state, so it goes back to 0 (tightly packed) for whoever reads next.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void GlContext::SurfaceUnlocked(SurfaceImpl* s, const RECT& r, DWORD flags) {
  auto* img = static_cast<GlImage*>(s->user);
  // A read-only lock changed nothing, so the upload is skipped. Surfaces without a texture have
  // nowhere to upload to: plain system-memory ones and depth buffers.
  if (!img || !img->tex || (flags & D3DLOCK_READONLY)) return;
  MakeCurrent();
  GlFormat f = FormatFor(s->Desc().Format);
  GLenum target = FaceTarget(*img, s->face);
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(img->target, img->tex);
  // Blocks cannot be addressed by pixel row length, so a compressed level goes up whole, whatever
  // rectangle was locked.
  if (f.compressed) {
    glCompressedTexSubImage2D(target, GLint(s->level), 0, 0, GLsizei(s->Desc().Width), GLsizei(s->Desc().Height),
                              f.internal, GLsizei(s->Pitch() * s->Rows()), s->Bits());
  } else {
    UINT bpp = BitsPerPixel(s->Desc().Format) / 8;
    // Only the locked rectangle is sent. The row length tells GL how far apart its rows are in the
    // full surface, and src starts at its first pixel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s->Pitch() / bpp));
    const BYTE* src = s->Bits() + size_t(r.top) * s->Pitch() + size_t(r.left) * bpp;
    glTexSubImage2D(target, GLint(s->level), r.left, r.top, r.right - r.left, r.bottom - r.top, f.format, f.type,
                    src);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  glBindTexture(img->target, 0);
  glActiveTexture(GL_TEXTURE0);
}

class GlTexture : public TextureImpl {
 public:
  // The context must be current, since the GL texture is made here. The level count is read from
  // this->levels, the base class's levels, and not from the parameter of the same name, which
  // hides it.
  GlTexture(ContextRef ctx, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, SurfaceOwner* owner)
      : TextureImpl(w, h, levels, usage, f, pool, owner), ctx_(std::move(ctx)) {
    img.format = f;
    img.gpuOwned = (usage & D3DUSAGE_RENDERTARGET) != 0;
    AllocateLevels(img, w, h, 1, this->levels.Count());
    // Every level's surface points at the one image in this object. The surface's own level and
    // face then pick the part of the texture, in the lock callbacks as well as when it is attached
    // to a framebuffer.
    for (UINT l = 0; l < this->levels.Count(); l++) this->levels.Level(0, l)->user = &img;
    user = &img;
  }
  ~GlTexture() override {
    // The last Release can come while another context is current, and GL deletes names in
    // whichever context that is.
    ctx_->MakeCurrent();
    DeleteImage(img);
  }
  GlImage img;

 private:
  ContextRef ctx_;
};

class GlCubeTexture : public CubeTextureImpl {
 public:
  GlCubeTexture(ContextRef ctx, UINT edge, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, SurfaceOwner* owner)
      : CubeTextureImpl(edge, levels, usage, f, pool, owner), ctx_(std::move(ctx)) {
    img.format = f;
    // Has to be set before AllocateLevels, which binds and allocates through the target. With the
    // default 2D target all six faces would go to the same image.
    img.target = GL_TEXTURE_CUBE_MAP;
    img.gpuOwned = (usage & D3DUSAGE_RENDERTARGET) != 0;
    AllocateLevels(img, edge, edge, 6, this->levels.Count());
    for (UINT face = 0; face < 6; face++)
      for (UINT l = 0; l < this->levels.Count(); l++) this->levels.Level(face, l)->user = &img;
    user = &img;
  }
  ~GlCubeTexture() override {
    ctx_->MakeCurrent();
    DeleteImage(img);
  }
  GlImage img;

 private:
  ContextRef ctx_;
};

// A standalone surface: colour render target (back buffer), depth buffer, or plain system-memory surface.
class GlSurface : public SurfaceImpl {
 public:
  GlSurface(ContextRef ctx, const D3DSURFACE_DESC& d, SurfaceOwner* owner, bool gpu)
      : SurfaceImpl(d, nullptr, owner), ctx_(std::move(ctx)) {
    img.format = d.Format;
    // A plain system-memory surface returns before `user` is set. The lock callbacks and
    // StretchRect recognise such a surface by that and work on its bytes alone.
    if (!gpu) return;
    img.gpuOwned = true;
    // A depth buffer gets a renderbuffer and no texture, so it can be drawn with but neither
    // sampled, locked back from the GL nor filled by ColorFill.
    if (IsDepthFormat(d.Format)) {
      glGenRenderbuffers(1, &img.rb);
      glBindRenderbuffer(GL_RENDERBUFFER, img.rb);
      glRenderbufferStorage(GL_RENDERBUFFER, FormatFor(d.Format).internal, GLsizei(d.Width), GLsizei(d.Height));
    } else {
      AllocateLevels(img, d.Width, d.Height, 1, 1);
    }
    user = &img;
  }
  ~GlSurface() override {
    ctx_->MakeCurrent();
    DeleteImage(img);
  }
  GlImage img;

 private:
  ContextRef ctx_;
};

template <class Impl>
class GlBuffer : public Impl, public BufferOwner {
 public:
  template <class... A>
  GlBuffer(ContextRef ctx, A&&... args) : Impl(std::forward<A>(args)...), ctx_(std::move(ctx)) {
    // The buffer is its own lock owner, so the base class's store reports each unlock to
    // BufferUnlocked below.
    this->store.SetOwner(this);
    glGenBuffers(1, &name);
    // The copy-write target takes no part in drawing. Binding to GL_ELEMENT_ARRAY_BUFFER instead
    // would replace the index buffer recorded in the current vertex array object.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // Storage has the full size from the start, because BufferUnlocked only replaces ranges inside
    // it.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(this->store.bytes.size()), nullptr, Usage());
    this->user = this;
  }
  ~GlBuffer() override {
    ctx_->MakeCurrent();
    glDeleteBuffers(1, &name);
  }
  // Uploads the written range; a discarding lock gives the buffer new storage first.
  void BufferUnlocked(void*, UINT offset, UINT size, DWORD flags) override {
    ctx_->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // New storage lets draws already queued keep reading the old one, so the upload need not wait
    // for them. Only the locked range is filled afterwards; the rest of the new storage is
    // undefined, as D3D allows after a discard.
    if (flags & D3DLOCK_DISCARD) glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(this->store.bytes.size()), nullptr, Usage());
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), this->store.bytes.data() + offset);
  }
  GLuint name = 0;

 private:
  // Only a hint to the driver about how often the data changes; either value allows every kind of
  // update.
  GLenum Usage() const { return (this->desc.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }
  ContextRef ctx_;
};
using GlVertexBuffer = GlBuffer<VertexBufferImpl>;
using GlIndexBuffer = GlBuffer<IndexBufferImpl>;

// Numbers vertex and pixel shaders from one counter. The translation cache uses the number in its
// keys, because the address of a released shader can be given to a new one, whose cached text
// would then be wrong.
uint64_t g_shaderSerial = 0;

template <class Base>
class GlShader : public ShaderImpl<Base> {
 public:
  explicit GlShader(std::vector<DWORD> t) : ShaderImpl<Base>(std::move(t)), serial(++g_shaderSerial) {}
  uint64_t serial;
};
using GlVertexShader = GlShader<IDirect3DVertexShader9>;
using GlPixelShader = GlShader<IDirect3DPixelShader9>;

// ---- probing what the GL offers ----

struct GlInfo {
  // Stays false when no probe context could be made, and CreateDevice and CreateGlDirect3D9 then
  // refuse to go on. The other members start at modest values that hold until ReadGlInfo fills
  // them in.
  bool ok = false;
  bool s3tc = false, anisotropic = false, mirrorOnce = false;
  GLint maxTexture = 2048;
  float maxAnisotropy = 1.0f;
};

// A core profile has no single extension string, so the names are fetched by index. Whole names
// are compared, because one extension's name can be the beginning of another's.
bool HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; i++) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

// SDL reads these attributes when it creates a window and its context, so they must be set before
// either. The window needs no depth buffer: rendering goes to framebuffer objects and the window
// only receives the finished picture.
void SetContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

// Needs a current context.
GlInfo ReadGlInfo() {
  GlInfo i;
  i.ok = true;
  i.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  i.anisotropic = HasExtension("GL_ARB_texture_filter_anisotropic") || HasExtension("GL_EXT_texture_filter_anisotropic");
  i.mirrorOnce = HasExtension("GL_ARB_texture_mirror_clamp_to_edge") || HasExtension("GL_ATI_texture_mirror_once") ||
                 HasExtension("GL_EXT_texture_mirror_clamp");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &i.maxTexture);
  // Without the extension this query is a GL error, so the value stays at 1, which means no
  // anisotropy.
  if (i.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &i.maxAnisotropy);
  return i;
}

// Keeps every library loaded so far (the GL driver among them) mapped until exit, so that leak checkers can
// still attribute what the driver keeps when it would otherwise be unloaded at exit.
int PinLibrary(dl_phdr_info* info, size_t, void*) {
  // RTLD_NOLOAD finds only what is already loaded and RTLD_NODELETE keeps it mapped, so the
  // returned handle is not needed. The main program is listed with an empty name and is skipped.
  // Returning 0 lets the walk over the libraries continue.
  if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

// The context of the window layer's window for the handle, else a hidden window with a context of its own.
ContextRef MakeContext(HWND hwnd, UINT width, UINT height) {
  auto ctx = std::make_shared<GlContext>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ctx->window = nullptr;
    return nullptr;
  }
  // Comes before the window is created, since SDL picks the window's pixel format from these
  // attributes.
  SetContextAttributes();
  // Borrowed only when the layer has both a window and a context for the handle. Setting hwnd also
  // marks them as borrowed, which keeps the destructor of GlContext from deleting the context.
  if (hwnd && lark_win32::WindowSDL(hwnd) && lark_win32::WindowGL(hwnd)) {
    ctx->hwnd = hwnd;
    ctx->window = lark_win32::WindowSDL(hwnd);
    ctx->context = static_cast<SDL_GLContext>(lark_win32::WindowGL(hwnd));
  }
  if (!ctx->window) {
    // A size of 0 is replaced by 64 so that the window can be created. CreateDevice reads the size
    // back when the caller left the back buffer's size open, so with no window of the layer's the
    // back buffer becomes 64 x 64 too.
    ctx->window = SDL_CreateWindow("Larkfell", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(width ? width : 64),
                                   int(height ? height : 64), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ctx->ownWindow = true;
  }
  if (!ctx->window) return nullptr;
  // Returning null here or just below drops the last reference, and the GlContext destructor then
  // destroys a window that was made above.
  if (!ctx->context) ctx->context = SDL_GL_CreateContext(ctx->window);
  if (!ctx->context) return nullptr;
  // Callers go straight on to GL calls, such as ReadGlInfo and the device constructor, and rely on
  // the context being current. Waiting for the display is off until MakeSwapChain sets the
  // interval asked for.
  SDL_GL_MakeCurrent(ctx->window, ctx->context);
  SDL_GL_SetSwapInterval(0);
  // Done once per process, and only after a context exists, because the GL driver's libraries are
  // loaded by then.
  static bool pinned = false;
  if (!pinned) {
    pinned = true;
    dl_iterate_phdr(PinLibrary, nullptr);
  }
  return ctx;
}

class GlDirect3D9;

// Whether the context's window is one the video driver shows on a display.
bool ShownOnDisplay(const GlContext& ctx) {
  // False for a hidden window of our own, and for SDL's offscreen and dummy drivers even when the
  // window belongs to the layer. Present uses this to skip the window blit, and the swap interval
  // becomes 0.
  const char* driver = SDL_GetCurrentVideoDriver();
  return !ctx.ownWindow && driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// Gives the window the back buffer's size: the window layer's window through the layer (it reports WM_SIZE),
// a hidden window of our own directly.
void FitWindow(const GlContext& ctx, UINT width, UINT height) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(ctx.window, &w, &h);
  // Equal sizes are left alone, so a Reset that keeps the size does not make the window layer
  // report a size change.
  if (UINT(w) == width && UINT(h) == height) return;
  if (ctx.hwnd) lark_win32::ResizeWindow(ctx.hwnd, int(width), int(height));
  else SDL_SetWindowSize(ctx.window, int(width), int(height));
}

// ---- programs ----

enum UniformGroup { kGroupTransform, kGroupViewport, kGroupTexMat, kGroupMaterial, kGroupLights, kGroupFog,
                    kGroupFragment, kGroupVsConst, kGroupPsConst, kGroupCount };

// A linked program with the locations of its uniforms, where -1 means the program does not use
// one. The serials say which version of each uniform group it last received. They start at 0 while
// the device's are above 0 from its first ResetGlState on, so a new program gets every group at
// its first draw. vsRegs and psRegs give the D3D constant register behind each element of the
// shader's uniform array.
struct Program {
  GLuint program = 0;
  uint64_t serial[kGroupCount] = {};
  GLint worldView = -1, proj = -1, normalMat = -1, texMat = -1, posFix = -1, viewport = -1, mat = -1, power = -1,
        ambient = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightDir = -1, fogRange = -1,
        tfactor = -1, fogColor = -1, alpha = -1;
  GLint vsConst = -1, psConst = -1;
  std::vector<int> vsRegs, psRegs;
};

// ---- the device ----

class GlDevice : public IDirect3DDevice9 {
 public:
  GlDevice(GlDirect3D9* parent, ContextRef ctx, const GlInfo& info, const D3DPRESENT_PARAMETERS& params);
  ~GlDevice() override;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  LARK_D3D9_DEVICE_METHODS

 private:
  void MakeSwapChain();
  void ReleaseSwapChain();
  void ResetGlState();
  // Holds a reference to what is bound; true when the binding changed.
  template <class T>
  static bool Rebind(T*& slot, T* value) {
    if (slot == value) return false;
    // The new object is referenced before the old one is released, so it survives even if the old
    // one held the last other reference to it.
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
    return true;
  }
  // Attaches a colour surface (and optionally a depth one) to an FBO; false when the surface has no GL image.
  bool AttachColor(GLuint fbo, GLenum binding, SurfaceImpl* color);
  void BindDrawTarget();
  bool PrepareDraw(D3DPRIMITIVETYPE type);
  void ApplyRenderStates();
  Program* CurrentProgram(bool triangles);
  Program* LinkProgram(GLuint vs, GLuint fs, GLuint gs, const TranslatedShader* vsInfo,
                       const TranslatedShader* psInfo);
  GLuint CompileShader(GLenum type, const std::string& source);
  void UploadUniforms(Program& p);
  void BindTexturesAndSamplers();
  void SetupVertexInput();
  bool DrawCopy(SurfaceImpl* source, const RECT& sr, SurfaceImpl* dest, const RECT& dr, bool linear);
  // One counter serves all groups and only counts up, so a program that missed several changes
  // still sees a serial other than its own and uploads the latest values.
  void Bump(UniformGroup g) { serial_[g] = ++serialCounter_; }

  GlDirect3D9* parent_;
  ContextRef ctx_;
  GlInfo info_;
  ULONG refs_ = 1;
  D3DPRESENT_PARAMETERS params_;
  DeviceState st_;
  bool inScene_ = false;

  // These three pointers hold the references from creation. The bindings further down hold
  // references of their own, so a back buffer that is also the render target is counted twice.
  GlSurface* backBuffer_ = nullptr;
  GlSurface* autoDepth_ = nullptr;
  // A copy of the last presented picture, which GetFrontBufferData reads.
  GlSurface* front_ = nullptr;
  IDirect3DSurface9* renderTarget_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
  IDirect3DBaseTexture9* textures_[kStages] = {};
  IDirect3DVertexBuffer9* stream_ = nullptr;
  UINT streamOffset_ = 0, streamStride_ = 0;
  IDirect3DIndexBuffer9* indices_ = nullptr;
  GlVertexShader* vs_ = nullptr;
  GlPixelShader* ps_ = nullptr;
  float vsConst_[256][4] = {};
  float psConst_[32][4] = {};

  GLuint drawFbo_ = 0, readFbo_ = 0, vao_ = 0, samplers_[kStages] = {};
  // Copies between surfaces drawn as a textured quad (see DrawCopy).
  GLuint copyFbo_ = 0, copyVao_ = 0, copyProgram_ = 0, copySamplers_[2] = {};
  GLint copyRectLoc_ = -1;
  // What drawFbo_ has attached at present. BindDrawTarget compares against these to avoid
  // attaching the same images again at every draw.
  GLuint attachedTex_ = 0, attachedRb_ = 0;
  GLenum attachedTarget_ = 0;
  GLint attachedLevel_ = -1;

  // dirty tracking
  bool renderStatesDirty_ = true, programDirty_ = true, vertexDirty_ = true;
  unsigned samplerDirty_ = 0xF;
  unsigned texturesDirty_ = 0xF;  // stages whose binding must reach GL
  uint64_t serial_[kGroupCount] = {};
  uint64_t serialCounter_ = 1;
  // Points into programs_ and owns nothing. Null means no program has been chosen yet or the last
  // choice failed to link.
  Program* program_ = nullptr;

  // caches
  std::unordered_map<std::string, GLuint> shaderCache_;
  // Both program_ and ffpPrograms_ keep pointers to the entries. That works because adding to a
  // std::map leaves existing entries where they are; a container that moves its elements would
  // break it.
  std::map<std::tuple<GLuint, GLuint, GLuint>, Program> programs_;  // by vertex, fragment, geometry shader
  // The primitive kind the current program was chosen for. Fixed-function programs can depend on
  // it, since some triangle lists get a geometry shader.
  bool lastTriangles_ = true;
  // Keyed by the raw bytes of the FfpKey. A null value records a combination that failed to link.
  std::unordered_map<std::string, Program*> ffpPrograms_;
  std::unordered_map<std::string, std::pair<GLuint, TranslatedShader>> translations_;
};

class GlDirect3D9 : public RefCounted<IDirect3D9> {
 public:
  GlDirect3D9() {
    // A short-lived probe context tells what the GL offers before any device exists.
    ContextRef probe = MakeContext(nullptr, 16, 16);
    // The probe lives to the end of this constructor. ReadModes needs that, because the probe
    // holds SDL's video subsystem open and releasing it may shut video down.
    if (probe) info = ReadGlInfo();
    ReadModes();
  }

  // The desktop mode and the modes of display 0, largest first as SDL lists them. A display that lists none
  // of its own (the headless driver) offers the common sizes up to the desktop's.
  void ReadModes() {
    SDL_DisplayMode dm;
    // SDL reports a refresh rate of 0 when it does not know it, and 60 is given instead. If the
    // desktop mode cannot be read, the default of 800 x 600 stays.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0)
      mode = D3DDISPLAYMODE{UINT(dm.w), UINT(dm.h), UINT(dm.refresh_rate ? dm.refresh_rate : 60), D3DFMT_X8R8G8B8};
    // SDL lists a size once for each pixel format, while every mode is reported here as X8R8G8B8.
    // Without this check the same mode would appear several times.
    auto add = [&](UINT w, UINT h, UINT hz) {
      for (const D3DDISPLAYMODE& m : modes)
        if (m.Width == w && m.Height == h && m.RefreshRate == hz) return;
      modes.push_back(D3DDISPLAYMODE{w, h, hz, D3DFMT_X8R8G8B8});
    };
    int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumDisplayModes(0) : 0;
    for (int i = 0; i < n; i++)
      if (SDL_GetDisplayMode(0, i, &dm) == 0 && dm.w > 0 && dm.h > 0)
        add(UINT(dm.w), UINT(dm.h), UINT(dm.refresh_rate ? dm.refresh_rate : 60));
    // For a desktop of 1280 x 1024, the first two sizes are too large, and the list becomes 1280 x
    // 1024, 1280 x 720, 1024 x 768, 800 x 600 and 640 x 480. The desktop's own size is added last
    // and dropped if it is already there, so the list is not empty afterwards.
    if (modes.empty()) {
      static const UINT kSizes[][2] = {{1920, 1080}, {1600, 1200}, {1280, 1024}, {1280, 720},
                                       {1024, 768},  {800, 600},   {640, 480}};
      for (const auto& s : kSizes)
        if (s[0] <= mode.Width && s[1] <= mode.Height) add(s[0], s[1], mode.RefreshRate);
      add(mode.Width, mode.Height, mode.RefreshRate);
    }
  }

  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    *m = mode;
    return D3D_OK;
  }
  // Modes exist only in X8R8G8B8, so a caller that asks for another format finds none.
  // EnumAdapterModes refuses the same formats.
  UINT GetAdapterModeCount(UINT, D3DFORMAT f) override { return f == D3DFMT_X8R8G8B8 ? UINT(modes.size()) : 0; }
  HRESULT EnumAdapterModes(UINT, D3DFORMAT f, UINT index, D3DDISPLAYMODE* m) override {
    if (!m || f != D3DFMT_X8R8G8B8 || index >= modes.size()) return D3DERR_INVALIDCALL;
    *m = modes[index];
    return D3D_OK;
  }
  // The order of the tests matters: depth formats are settled first, then depth usage with a
  // colour format is refused, then render targets, then compressed textures. D32 is refused
  // because FormatFor has no entry for it. Compressed formats need the S3TC extension and are
  // offered for textures but not for surfaces.
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT f) override {
    if (IsDepthFormat(f))
      return (usage & D3DUSAGE_DEPTHSTENCIL) && f != D3DFMT_D32 && rtype == D3DRTYPE_SURFACE ? D3D_OK
                                                                                             : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) return IsRenderableColor(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (IsBlockFormat(f)) return info.s3tc && rtype != D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    return IsRenderableColor(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT rt, D3DFORMAT ds) override {
    return IsRenderableColor(rt) && IsDepthFormat(ds) && ds != D3DFMT_D32 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT src, D3DFORMAT dst) override {
    // Any pair of uncompressed colour formats will do, since GL converts between them when an
    // image is sampled or blitted.
    return IsRenderableColor(src) && IsRenderableColor(dst) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** out) override {
    if (!params || !out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!info.ok) return D3DERR_NOTAVAILABLE;
    // Works on a copy that is filled in and written back only after all checks have passed, so a
    // refused call leaves the caller's structure as it was.
    D3DPRESENT_PARAMETERS p = *params;
    HWND hwnd = p.hDeviceWindow ? p.hDeviceWindow : focus;
    ContextRef ctx = MakeContext(hwnd, p.BackBufferWidth, p.BackBufferHeight);
    if (!ctx) return D3DERR_NOTAVAILABLE;
    // A size left at 0 is taken from the window, and at least 1, because surfaces and viewport
    // calculations cannot work with an empty size.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(ctx->window, &w, &h);
      p.BackBufferWidth = UINT(w > 0 ? w : 1);
      p.BackBufferHeight = UINT(h > 0 ? h : 1);
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = mode.Format;
    if (!IsRenderableColor(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    FitWindow(*ctx, p.BackBufferWidth, p.BackBufferHeight);
    *params = p;
    SetDeviceFpuMode(behaviour);
    *out = new GlDevice(this, std::move(ctx), info, p);
    return D3D_OK;
  }

  GlInfo info;
  D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes;
};

// Both GetDeviceCaps functions use this, so the factory and its devices report the same. Fields
// that are not set read as 0, meaning unsupported. The limits have to agree with the code: 256
// vertex constants is the size of vsConst_, and 8 lights is what SetLight accepts.
D3DCAPS9 MakeCaps(const GlInfo& info) {
  D3DCAPS9 c{};
  c.TextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  c.TextureFilterCaps = info.anisotropic ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC : 0;
  c.TextureAddressCaps = D3DPTADDRESSCAPS_MIRROR | (info.mirrorOnce ? D3DPTADDRESSCAPS_MIRRORONCE : 0);
  c.TextureOpCaps = D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_LERP;
  c.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS;
  c.MaxTextureWidth = c.MaxTextureHeight = DWORD(info.maxTexture);
  c.MaxTextureBlendStages = kStages;
  c.MaxSimultaneousTextures = kStages;
  c.MaxActiveLights = 8;
  c.VertexShaderVersion = D3DVS_VERSION(1, 1);
  c.PixelShaderVersion = D3DPS_VERSION(1, 1);
  c.MaxVertexShaderConst = 256;
  return c;
}

HRESULT GlDirect3D9::GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = MakeCaps(info);
  return D3D_OK;
}

// ---- device: lifetime ----

GlDevice::GlDevice(GlDirect3D9* parent, ContextRef ctx, const GlInfo& info, const D3DPRESENT_PARAMETERS& params)
    : parent_(parent), ctx_(std::move(ctx)), info_(info), params_(params) {
  // Keeps the factory alive as long as the device, because Reset reads the display mode from it.
  parent_->AddRef();
  glGenFramebuffers(1, &drawFbo_);
  glGenFramebuffers(1, &readFbo_);
  glGenVertexArrays(1, &vao_);
  // A core profile draws nothing without a bound vertex array object. This one stays bound, apart
  // from DrawCopy, which puts it back.
  glBindVertexArray(vao_);
  glGenSamplers(kStages, samplers_);
  // A sampler object overrides the filter and wrap settings of whatever texture is on its unit.
  // One per stage matches D3D, where these settings belong to the stage and survive a change of
  // texture.
  for (int i = 0; i < kStages; i++) glBindSampler(GLuint(i), samplers_[i]);
  // GL rounds rows up to 4 bytes by default. A 16-bit row of 5 pixels is 10 bytes, and GL would
  // step 12. With an alignment of 1 the row length alone decides the step.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  MakeSwapChain();
}

GlDevice::~GlDevice() {
  // Everything below, including the destructors of resources released here, deletes GL names and
  // needs this context. The reference to the parent goes last.
  ctx_->MakeCurrent();
  for (auto& t : textures_) Rebind(t, static_cast<IDirect3DBaseTexture9*>(nullptr));
  Rebind(stream_, static_cast<IDirect3DVertexBuffer9*>(nullptr));
  Rebind(indices_, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Rebind(vs_, static_cast<GlVertexShader*>(nullptr));
  Rebind(ps_, static_cast<GlPixelShader*>(nullptr));
  ReleaseSwapChain();
  // A program that failed to link has the name 0, which GL ignores when deleting.
  for (auto& p : programs_) glDeleteProgram(p.second.program);
  for (auto& s : shaderCache_) glDeleteShader(s.second);
  glDeleteFramebuffers(1, &drawFbo_);
  glDeleteFramebuffers(1, &readFbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteSamplers(kStages, samplers_);
  // The copy objects are made together at the first DrawCopy, so the program's name tells whether
  // any of them exist.
  if (copyProgram_) {  // the program is one of programs_
    glDeleteFramebuffers(1, &copyFbo_);
    glDeleteVertexArrays(1, &copyVao_);
    glDeleteSamplers(2, copySamplers_);
  }
  parent_->Release();
}

void GlDevice::MakeSwapChain() {
  D3DSURFACE_DESC d{params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                    D3DMULTISAMPLE_NONE, 0, params_.BackBufferWidth, params_.BackBufferHeight};
  backBuffer_ = new GlSurface(ctx_, d, ctx_.get(), true);
  front_ = new GlSurface(ctx_, d, ctx_.get(), true);
  // The device starts out drawing to the back buffer. Rebind adds a second reference, so changing
  // the render target does not free the back buffer.
  Rebind(renderTarget_, static_cast<IDirect3DSurface9*>(backBuffer_));
  if (params_.EnableAutoDepthStencil) {
    D3DSURFACE_DESC z = d;
    z.Format = params_.AutoDepthStencilFormat;
    z.Usage = D3DUSAGE_DEPTHSTENCIL;
    // A format that is not a depth format is replaced, so that there is still a depth buffer to
    // attach.
    if (!IsDepthFormat(z.Format)) z.Format = D3DFMT_D24S8;
    autoDepth_ = new GlSurface(ctx_, z, ctx_.get(), true);
    Rebind(depth_, static_cast<IDirect3DSurface9*>(autoDepth_));
  }
  // The defaults include a viewport, which is why the size goes in. The depth-test default is
  // adjusted afterwards, as D3D turns it off when the device has no automatic depth buffer.
  st_.Reset(params_.BackBufferWidth, params_.BackBufferHeight);
  if (!params_.EnableAutoDepthStencil) st_.render[D3DRS_ZENABLE] = D3DZB_FALSE;
  ResetGlState();
  // A driver may refuse an interval, for example one above 1; presenting then runs without
  // waiting.
  if (SDL_GL_SetSwapInterval(lark_d3d9::SwapInterval(params_.PresentationInterval, ShownOnDisplay(*ctx_))) != 0)
    SDL_GL_SetSwapInterval(0);
}

void GlDevice::ReleaseSwapChain() {
  // The bindings let go first and the creation references after them. A surface the caller still
  // holds lives on until the caller releases it.
  Rebind(renderTarget_, static_cast<IDirect3DSurface9*>(nullptr));
  Rebind(depth_, static_cast<IDirect3DSurface9*>(nullptr));
  for (GlSurface** s : {&backBuffer_, &autoDepth_, &front_})
    if (*s) {
      (*s)->Release();
      *s = nullptr;
    }
  // GL can hand out a freed name again. If the old names were remembered, a new image with the
  // same name would look attached and BindDrawTarget would skip it.
  attachedTex_ = attachedRb_ = 0;
  attachedLevel_ = -1;
}

// Makes no GL call. It marks everything stale, so the next draw sends the whole state again, and
// clears the shader constants that DeviceState does not hold.
void GlDevice::ResetGlState() {
  renderStatesDirty_ = programDirty_ = vertexDirty_ = true;
  texturesDirty_ = 0xF;
  samplerDirty_ = 0xF;
  for (int g = 0; g < kGroupCount; g++) Bump(UniformGroup(g));
  program_ = nullptr;
  std::memset(vsConst_, 0, sizeof vsConst_);
  std::memset(psConst_, 0, sizeof psConst_);
}

// Nothing in this class puts the device into a lost state, so a caller's usual check before
// drawing passes at once.
HRESULT GlDevice::TestCooperativeLevel() { return D3D_OK; }

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  D3DPRESENT_PARAMETERS p = *params;
  // Sizes and format are filled in as in CreateDevice. The format is checked before anything is
  // released, so a refused Reset leaves the device working as before.
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(ctx_->window, &w, &h);
    p.BackBufferWidth = UINT(w > 0 ? w : 1);
    p.BackBufferHeight = UINT(h > 0 ? h : 1);
  }
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = parent_->mode.Format;
  if (!IsRenderableColor(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  // Drops the device's references to what is bound, as a D3D device comes out of Reset with
  // nothing bound. Objects the caller still holds stay alive.
  for (auto& t : textures_) Rebind(t, static_cast<IDirect3DBaseTexture9*>(nullptr));
  Rebind(stream_, static_cast<IDirect3DVertexBuffer9*>(nullptr));
  Rebind(indices_, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Rebind(vs_, static_cast<GlVertexShader*>(nullptr));
  Rebind(ps_, static_cast<GlPixelShader*>(nullptr));
  ReleaseSwapChain();
  FitWindow(*ctx_, p.BackBufferWidth, p.BackBufferHeight);
  *params = p;
  params_ = p;
  // A scene left open ends here; otherwise the next BeginScene would be refused.
  inScene_ = false;
  MakeSwapChain();
  return D3D_OK;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = MakeCaps(info_);
  return D3D_OK;
}

// ---- surfaces and render targets ----

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  // There is one swap chain with one back buffer, so only index 0 of each exists. The caller
  // receives a reference of its own and has to release it.
  if (!out || swapChain || index) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (!out || index || !renderTarget_) return D3DERR_INVALIDCALL;
  renderTarget_->AddRef();
  *out = renderTarget_;
  return D3D_OK;
}

HRESULT GlDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index || !surface) return D3DERR_INVALIDCALL;
  auto* s = static_cast<SurfaceImpl*>(surface);
  auto* img = static_cast<GlImage*>(s->user);
  // BindDrawTarget uses the surface's image and texture without testing them, so a surface that
  // lacks either has to be turned away here.
  if (!(s->Desc().Usage & D3DUSAGE_RENDERTARGET) || !img || !img->tex) return D3DERR_INVALIDCALL;
  Rebind(renderTarget_, surface);
  st_.viewport = D3DVIEWPORT9{0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
  Bump(kGroupViewport);
  return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->AddRef();
  *out = depth_;
  return D3D_OK;
}

HRESULT GlDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  if (surface) {
    auto* img = static_cast<GlImage*>(static_cast<SurfaceImpl*>(surface)->user);
    // Only a surface with a renderbuffer can be a depth buffer. BindDrawTarget follows these
    // pointers unchecked. A null surface is valid and means drawing without depth.
    if (!img || !img->rb) return D3DERR_INVALIDCALL;
  }
  Rebind(depth_, surface);
  return D3D_OK;
}

// Leaves the framebuffer bound to the given point on success. When it returns false, nothing has
// been bound or changed.
bool GlDevice::AttachColor(GLuint fbo, GLenum binding, SurfaceImpl* color) {
  auto* img = static_cast<GlImage*>(color->user);
  if (!img || !img->tex) return false;
  glBindFramebuffer(binding, fbo);
  glFramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, FaceTarget(*img, color->face), img->tex, GLint(color->level));
  return true;
}

void GlDevice::BindDrawTarget() {
  auto* s = static_cast<SurfaceImpl*>(renderTarget_);
  auto* img = static_cast<GlImage*>(s->user);
  GLenum target = FaceTarget(*img, s->face);
  GLuint rb = depth_ ? static_cast<GlImage*>(static_cast<SurfaceImpl*>(depth_)->user)->rb : 0;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  // Texture, face and level all have to match, since two levels or cube faces share the same
  // texture name.
  if (img->tex != attachedTex_ || target != attachedTarget_ || GLint(s->level) != attachedLevel_) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, img->tex, GLint(s->level));
    attachedTex_ = img->tex;
    attachedTarget_ = target;
    attachedLevel_ = GLint(s->level);
  }
  if (rb != attachedRb_) {
    GLenum fmt = depth_ ? FormatFor(static_cast<SurfaceImpl*>(depth_)->Desc().Format).internal : 0;
    // D24S8 is attached at the combined depth-stencil point and the other formats at the depth
    // point only. Clearing both points first keeps an old stencil buffer from staying attached
    // after a change from D24S8 to D16.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (rb)
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                fmt == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, rb);
    attachedRb_ = rb;
  }
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** out, HANDLE*) {
  if (!out || !width || !height) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0;
  // Render targets live in the default pool and need a renderable format. They also get a single
  // level, whatever count the caller asked for.
  if (rt && (pool != D3DPOOL_DEFAULT || !IsRenderableColor(format))) return D3DERR_INVALIDCALL;
  if (!IsRenderableColor(format) && !(IsBlockFormat(format) && info_.s3tc)) return D3DERR_INVALIDCALL;
  if (width > UINT(info_.maxTexture) || height > UINT(info_.maxTexture)) return D3DERR_INVALIDCALL;
  // The texture's constructor allocates its GL storage right away, so the context has to be
  // current.
  ctx_->MakeCurrent();
  *out = new GlTexture(ctx_, width, height, rt ? 1 : levels, usage, format, pool, ctx_.get());
  return D3D_OK;
}

HRESULT GlDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** out, HANDLE*) {
  if (!out || !edge || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!IsRenderableColor(format) && !(IsBlockFormat(format) && info_.s3tc)) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  *out = new GlCubeTexture(ctx_, edge, levels, usage, format, pool, ctx_.get());
  return D3D_OK;
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                     HANDLE*) {
  if (!out || !length) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  *out = new GlVertexBuffer(ctx_, length, usage, fvf, pool, nullptr);
  vertexDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** out, HANDLE*) {
  // Only 16-bit indices: DrawIndexedPrimitive reckons 2 bytes per index and draws with
  // GL_UNSIGNED_SHORT.
  if (!out || !length || format != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  *out = new GlIndexBuffer(ctx_, length, usage, format, pool, nullptr);
  return D3D_OK;
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                            BOOL, IDirect3DSurface9** out, HANDLE*) {
  // D32 counts as a depth format but has no GL format in FormatFor, so no storage could be made
  // for it.
  if (!out || !width || !height || !IsDepthFormat(format) || format == D3DFMT_D32) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, 0, width, height};
  *out = new GlSurface(ctx_, d, ctx_.get(), true);
  return D3D_OK;
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** out, HANDLE*) {
  // These surfaces live in system memory only. They can be locked, filled, used as the source of
  // StretchRect and receive the front buffer, but nothing can be drawn into them.
  if (!out || !width || !height || !IsRenderableColor(format) || pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  *out = new GlSurface(ctx_, d, ctx_.get(), false);
  return D3D_OK;
}

// Copies a rectangle of a level-0 texture image into another surface by drawing a textured quad. The
// software rasteriser waits for every queued frame on glBlitFramebuffer and then copies on the calling
// thread; a draw is rasterised by its raster threads like any other. False when the copy cannot be drawn
// (the caller then blits).
bool GlDevice::DrawCopy(SurfaceImpl* source, const RECT& sr, SurfaceImpl* dest, const RECT& dr, bool linear) {
  auto* simg = static_cast<GlImage*>(source->user);
  auto* dimg = static_cast<GlImage*>(dest->user);
  // The shader samples a 2D texture, and the filter used reads only its base level. Source and
  // destination must be different images, because the result of sampling a texture while drawing
  // into it is undefined.
  if (!simg || !simg->tex || simg->target != GL_TEXTURE_2D || source->level != 0 || !dimg || !dimg->tex ||
      dimg == simg)
    return false;
  if (!copyProgram_) {
    // The four corners come from the vertex number alone: 0, 1, 2 and 3 give (0,0), (1,0), (0,1)
    // and (1,1). Stretched to -1..1 and drawn as a strip, they fill the viewport, and uRect turns
    // the same corners into source coordinates.
    static const char* kVertex =
        "#version 330 core\n"
        "uniform vec4 uRect;\n"
        "out vec2 vUv;\n"
        "void main() {\n"
        "  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
        "  vUv = mix(uRect.xy, uRect.zw, p);\n"
        "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    static const char* kFragment =
        "#version 330 core\n"
        "uniform sampler2D uTex;\n"
        "in vec2 vUv;\n"
        "out vec4 oColor;\n"
        "void main() { oColor = texture(uTex, vUv); }\n";
    // Linked through the shared cache, so the destructor frees it with the other programs. If it
    // failed, this returns false at each call and the caller blits.
    Program* p = LinkProgram(CompileShader(GL_VERTEX_SHADER, kVertex), CompileShader(GL_FRAGMENT_SHADER, kFragment),
                             0, nullptr, nullptr);
    if (!p) return false;
    const GLuint prog = p->program;
    copyProgram_ = prog;
    copyRectLoc_ = glGetUniformLocation(prog, "uRect");
    glUseProgram(prog);
    glUniform1i(glGetUniformLocation(prog, "uTex"), 7);
    glGenFramebuffers(1, &copyFbo_);
    glGenVertexArrays(1, &copyVao_);
    glGenSamplers(2, copySamplers_);
    // Two samplers, nearest first and linear second. Clamping keeps linear filtering at the
    // image's border from blending in the opposite edge.
    for (int i = 0; i < 2; i++) {
      GLint f = i ? GL_LINEAR : GL_NEAREST;
      glSamplerParameteri(copySamplers_[i], GL_TEXTURE_MIN_FILTER, f);
      glSamplerParameteri(copySamplers_[i], GL_TEXTURE_MAG_FILTER, f);
      glSamplerParameteri(copySamplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glSamplerParameteri(copySamplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
  }
  AttachColor(copyFbo_, GL_DRAW_FRAMEBUFFER, dest);
  // Leftover draw state would change the copy: blending would mix it, a colour mask would drop
  // channels and a scissor would cut it.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The quad fills the viewport, so setting it to the destination rectangle places the copy there.
  glViewport(dr.left, dr.top, dr.right - dr.left, dr.bottom - dr.top);
  glUseProgram(copyProgram_);
  const float w = float(source->Desc().Width), h = float(source->Desc().Height);
  // The rectangle in texture coordinates: for an 800 x 600 source, (0,0)-(400,300) becomes 0, 0,
  // 0.5, 0.5.
  glUniform4f(copyRectLoc_, float(sr.left) / w, float(sr.top) / h, float(sr.right) / w, float(sr.bottom) / h);
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_2D, simg->tex);
  // A copy at the same size takes texels as they are, as a blit does.
  const bool sameSize = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
  glBindSampler(7, copySamplers_[linear && !sameSize ? 1 : 0]);
  glBindVertexArray(copyVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // From here on, what the rest of the device takes for granted is put back: its vertex array
  // object, unit 0 active and the draw framebuffer bound.
  glBindVertexArray(vao_);
  glBindSampler(7, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  // PrepareDraw calls glUseProgram only when the program changes, so without this the next draw
  // could still run the copy program.
  glUseProgram(program_ ? program_->program : 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  renderStatesDirty_ = true;
  return true;
}

HRESULT GlDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  auto* s = static_cast<SurfaceImpl*>(source);
  auto* d = static_cast<SurfaceImpl*>(dest);
  auto* dimg = static_cast<GlImage*>(d->user);
  // The destination must be an image the GL side owns. For another texture only the GL copy would
  // change, and the system-memory copy that the next lock returns would be out of date.
  if (!dimg || !dimg->tex || !dimg->gpuOwned) return D3DERR_INVALIDCALL;
  RECT sr = sourceRect ? *sourceRect : RECT{0, 0, LONG(s->Desc().Width), LONG(s->Desc().Height)};
  RECT dr = destRect ? *destRect : RECT{0, 0, LONG(d->Desc().Width), LONG(d->Desc().Height)};
  // Rectangles have to lie inside their surfaces and must not be empty or reversed, so neither
  // mirrored copies nor clipping occur.
  if (sr.left < 0 || sr.top < 0 || sr.right > LONG(s->Desc().Width) || sr.bottom > LONG(s->Desc().Height) ||
      dr.left < 0 || dr.top < 0 || dr.right > LONG(d->Desc().Width) || dr.bottom > LONG(d->Desc().Height) ||
      sr.left >= sr.right || sr.top >= sr.bottom || dr.left >= dr.right || dr.top >= dr.bottom)
    return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  if (DrawCopy(s, sr, d, dr, filter == D3DTEXF_LINEAR)) return D3D_OK;
  GLuint temp = 0;
  auto* simg = static_cast<GlImage*>(s->user);
  if (!simg || !simg->tex) {
    // A system-memory source goes up through a temporary texture.
    if (!IsRenderableColor(s->Desc().Format)) return D3DERR_INVALIDCALL;
    GlFormat f = FormatFor(s->Desc().Format);
    glGenTextures(1, &temp);
    glBindTexture(GL_TEXTURE_2D, temp);
    // The pitch in pixels: 1600 bytes at 16 bits per pixel give 1600 * 8 / 16 = 800.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s->Pitch() * 8 / BitsPerPixel(s->Desc().Format)));
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal), GLsizei(s->Desc().Width), GLsizei(s->Desc().Height), 0, f.format,
                 f.type, s->Bits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, temp, 0);
    texturesDirty_ |= 1u;  // the upload used unit 0
  } else {
    AttachColor(readFbo_, GL_READ_FRAMEBUFFER, s);
  }
  // A second framebuffer for the destination: the draw framebuffer keeps its attachments.
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  AttachColor(fbo, GL_DRAW_FRAMEBUFFER, d);
  // glBlitFramebuffer obeys the scissor, so one left on would cut the copy.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                    filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glDeleteFramebuffers(1, &fbo);
  if (temp) glDeleteTextures(1, &temp);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  renderStatesDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  if (!surface) return D3DERR_INVALIDCALL;
  auto* s = static_cast<SurfaceImpl*>(surface);
  const D3DSURFACE_DESC& d = s->Desc();
  RECT r = rect ? *rect : RECT{0, 0, LONG(d.Width), LONG(d.Height)};
  if (r.left < 0 || r.top < 0 || r.right > LONG(d.Width) || r.bottom > LONG(d.Height) || r.left >= r.right ||
      r.top >= r.bottom)
    return D3DERR_INVALIDCALL;
  auto* img = static_cast<GlImage*>(s->user);
  if (img && img->tex) {
    ctx_->MakeCurrent();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    AttachColor(fbo, GL_DRAW_FRAMEBUFFER, s);
    float c[4];
    ColorToFloats(color, c);
    // glClear ignores the viewport but obeys the scissor and the colour mask, so a clear limited
    // to the rectangle does the filling.
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDeleteFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    renderStatesDirty_ = true;
    return D3D_OK;
  }
  // A depth surface has an image but no texture, so it gets past the test above and is refused
  // here.
  if (IsDepthFormat(d.Format)) return D3DERR_INVALIDCALL;
  // System-memory surface: convert the colour to the format and fill.
  DWORD a = color >> 24, rr = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  DWORD v;
  // Each channel keeps its highest bits. 0xFFFF8000 has red 255, green 128 and blue 0; in R5G6B5
  // that is 31 << 11 | 32 << 5 | 0 = 0xFC00. In the formats with one alpha bit, alpha from 128 up
  // sets it.
  switch (d.Format) {
    case D3DFMT_R5G6B5: v = (rr >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: v = (a >> 7) << 15 | (rr >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
    case D3DFMT_A4R4G4B4: v = (a >> 4) << 12 | (rr >> 4) << 8 | (g >> 4) << 4 | (b >> 4); break;
    default: v = color; break;
  }
  // The value is written lowest byte first, the order D3D formats have in memory: 0xFC00 is stored
  // as 00 FC.
  UINT bpp = BitsPerPixel(d.Format) / 8;
  for (LONG y = r.top; y < r.bottom; y++) {
    BYTE* row = s->Bits() + size_t(y) * s->Pitch();
    for (LONG x = r.left; x < r.right; x++)
      for (UINT k = 0; k < bpp; k++) row[size_t(x) * bpp + k] = BYTE(v >> (8 * k));
  }
  return D3D_OK;
}

HRESULT GlDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) {
  if (swapChain || !dest) return D3DERR_INVALIDCALL;
  auto* d = static_cast<SurfaceImpl*>(dest);
  // The pixels are written to the surface's memory only. A surface with a GL image would not see
  // them, so it is refused.
  if (d->Desc().Format != D3DFMT_A8R8G8B8 || d->user) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  // The destination is the screen: the window's picture goes where the window is.
  int wx = 0, wy = 0;
  if (ctx_->hwnd) SDL_GetWindowPosition(ctx_->window, &wx, &wy);
  // A window partly off the left or top of the screen is treated as if it began at 0, which keeps
  // the offsets below non-negative.
  wx = std::max(wx, 0);
  wy = std::max(wy, 0);
  // What the window does not cover reads as zero. If the window starts beyond the surface, that is
  // the whole result.
  std::memset(d->Bits(), 0, size_t(d->Pitch()) * d->Rows());
  if (UINT(wx) >= d->Desc().Width || UINT(wy) >= d->Desc().Height) return D3D_OK;
  // Clips the picture to the surface: with a surface 1024 wide, the window at 300 and a picture
  // 800 wide, min(724, 800) = 724 columns are copied.
  UINT w = std::min(d->Desc().Width - UINT(wx), front_->Desc().Width);
  UINT h = std::min(d->Desc().Height - UINT(wy), front_->Desc().Height);
  AttachColor(readFbo_, GL_READ_FRAMEBUFFER, front_);
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(d->Pitch() / 4));
  BYTE* origin = d->Bits() + size_t(wy) * d->Pitch() + size_t(wx) * 4;
  glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, origin);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Alpha of the front buffer reads as opaque.
  for (UINT y = 0; y < h; y++)
    for (UINT x = 0; x < w; x++) origin[size_t(y) * d->Pitch() + x * 4 + 3] = 0xFF;
  return D3D_OK;
}

// The window and dirty-region arguments are ignored; the picture goes to the context's own window.
// The back buffer is copied to front_ first, even when no display shows the window, so that
// GetFrontBufferData still works.
HRESULT GlDevice::Present(const RECT* source, const RECT* dest, HWND, const void*) {
  ctx_->MakeCurrent();
  LONG bw = LONG(params_.BackBufferWidth), bh = LONG(params_.BackBufferHeight);
  RECT sr = source ? *source : RECT{0, 0, bw, bh};
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(ctx_->window, &ww, &wh);
  RECT dr = dest ? *dest : RECT{0, 0, ww, wh};
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Keep what is shown for GetFrontBufferData.
  const RECT whole{0, 0, bw, bh};
  if (!DrawCopy(backBuffer_, whole, front_, whole, false)) {
    AttachColor(readFbo_, GL_READ_FRAMEBUFFER, backBuffer_);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    AttachColor(fbo, GL_DRAW_FRAMEBUFFER, front_);
    glBlitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &fbo);
  }
  // Needed also after a successful DrawCopy, which does not use readFbo_: the blit to the window
  // reads from this framebuffer.
  AttachColor(readFbo_, GL_READ_FRAMEBUFFER, backBuffer_);
  // A window no display shows (the offscreen driver, a hidden window of our own) gets no picture: the flipped
  // copy into it would cost a full-screen pass of the software rasteriser per frame for nothing.
  if (ShownOnDisplay(*ctx_)) {
    // The window's framebuffer has row 0 at the bottom.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination's y values are swapped to turn the picture over. For a window 600 high, top
    // 0 becomes 600 and bottom 600 becomes 0, so the first stored row ends up at the top.
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, wh - dr.top, dr.right, wh - dr.bottom,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(ctx_->window);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  renderStatesDirty_ = true;
  // Reported once per Present, whether or not the picture reached a display.
  lark_win32::FrameClockPresented();
  return D3D_OK;
}

// ---- scene, clear, viewport ----

HRESULT GlDevice::BeginScene() {
  // The flag only checks that the calls come in pairs; the draw functions do not look at it.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT GlDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // No flush here: GL keeps the order of the work anyway, and on llvmpipe a flush closes the binned scene, so
  // views that draw one after another into the same target (a billboard set's cells) would each pay for a
  // scene of their own (a wake of every raster thread and a barrier).
  return D3D_OK;
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if ((flags & D3DCLEAR_ZBUFFER) && !depth_) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  BindDrawTarget();
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the write masks, so each buffer being cleared has its mask opened first. A
    // draw state that had turned writes off would otherwise block the clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(GLint(stencil));
    glStencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  const D3DVIEWPORT9& v = st_.viewport;
  // D3D limits a clear to the viewport and GL does not, so the scissor stands in for it.
  glEnable(GL_SCISSOR_TEST);
  if (count == 0 || !rects) {
    glScissor(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
    glClear(mask);
  } else {
    for (DWORD i = 0; i < count; i++) {
      // Cuts each rectangle to the viewport. With a viewport at (100,100) of 200 x 200, the
      // rectangle (0,0)-(150,150) clears 50 x 50 pixels from (100,100). One that lies outside is
      // skipped, as a negative scissor size is a GL error.
      LONG x1 = std::max(rects[i].x1, LONG(v.X)), y1 = std::max(rects[i].y1, LONG(v.Y));
      LONG x2 = std::min(rects[i].x2, LONG(v.X + v.Width)), y2 = std::min(rects[i].y2, LONG(v.Y + v.Height));
      if (x2 <= x1 || y2 <= y1) continue;
      glScissor(x1, y1, x2 - x1, y2 - y1);
      glClear(mask);
    }
  }
  glDisable(GL_SCISSOR_TEST);
  renderStatesDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* v) {
  // An empty viewport is refused because UploadUniforms divides by its width and height.
  if (!v || !v->Width || !v->Height) return D3DERR_INVALIDCALL;
  st_.viewport = *v;
  Bump(kGroupViewport);
  renderStatesDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = st_.viewport;
  return D3D_OK;
}

// ---- fixed-function state ----

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (s == D3DTS_WORLD) st_.world = *m;
  else if (s == D3DTS_VIEW) st_.view = *m;
  else if (s == D3DTS_PROJECTION) st_.projection = *m;
  else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) {
    st_.texture[s - D3DTS_TEXTURE0] = *m;
    Bump(kGroupTexMat);
    return D3D_OK;
  } else {
    return D3DERR_INVALIDCALL;
  }
  // World, view and projection share a group, because the shader gets world and view multiplied
  // together. Light directions are uploaded in camera space, so a new view makes them stale as
  // well.
  Bump(kGroupTransform);
  if (s == D3DTS_VIEW) Bump(kGroupLights);
  return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (s == D3DTS_WORLD) *m = st_.world;
  else if (s == D3DTS_VIEW) *m = st_.view;
  else if (s == D3DTS_PROJECTION) *m = st_.projection;
  else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) *m = st_.texture[s - D3DTS_TEXTURE0];
  else return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  st_.material = *m;
  Bump(kGroupMaterial);
  return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = st_.material;
  return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light || index >= 8) return D3DERR_INVALIDCALL;
  st_.lights[index] = *light;
  // Light values are uniforms and need no new program, unlike the set of enabled lights, which
  // LightEnable treats as part of the program.
  Bump(kGroupLights);
  return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
  if (index >= 8) return D3DERR_INVALIDCALL;
  BOOL e = enable ? TRUE : FALSE;
  if (st_.lightEnabled[index] != e) programDirty_ = true;
  st_.lightEnabled[index] = e;
  return D3D_OK;
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD value) {
  if (s >= 256) return D3DERR_INVALIDCALL;
  if (st_.render[s] == value) return D3D_OK;
  st_.render[s] = value;
  // Sorts a state by where it takes effect: a uniform group to upload again, something built into
  // the program's source, or GL state set by ApplyRenderStates, which is the default. A state that
  // starts to influence the shader source has to join the program cases, or draws go on with the
  // old program.
  switch (DWORD(s)) {
    case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: Bump(kGroupFog); break;
    case D3DRS_AMBIENT: Bump(kGroupLights); break;
    case D3DRS_ALPHAREF: case 60: Bump(kGroupFragment); break;
    case D3DRS_ALPHAFUNC:  // the function is built into the program, the reference is a uniform
      Bump(kGroupFragment);
      programDirty_ = true;
      break;
    case D3DRS_LIGHTING: case D3DRS_NORMALIZENORMALS: case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_SPECULARENABLE: case D3DRS_FOGENABLE: case D3DRS_FOGTABLEMODE: case D3DRS_FOGVERTEXMODE:
    case D3DRS_ALPHATESTENABLE: case 141: case 142: case D3DRS_WRAP0: case D3DRS_WRAP1: case D3DRS_WRAP2:
    case D3DRS_WRAP3:
      programDirty_ = true;
      break;
    default: renderStatesDirty_ = true; break;
  }
  return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value) {
  if (!value || s >= 256) return D3DERR_INVALIDCALL;
  *value = st_.render[s];
  return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= 8) return D3DERR_INVALIDCALL;
  // Stages beyond those the layer draws with are accepted and forgotten, so a caller clearing all
  // eight gets no error.
  if (stage >= kStages) return D3D_OK;
  if (textures_[stage] == texture) return D3D_OK;
  // The program depends on whether a stage has no texture, a 2D one or a cube. D3DRTYPE_SURFACE
  // stands for none, since it is not the type of a texture. Swapping one 2D texture for another
  // keeps the program.
  D3DRESOURCETYPE before = textures_[stage] ? textures_[stage]->GetType() : D3DRTYPE_SURFACE;
  D3DRESOURCETYPE after = texture ? texture->GetType() : D3DRTYPE_SURFACE;
  Rebind(textures_[stage], texture);
  texturesDirty_ |= 1u << stage;
  samplerDirty_ |= 1u << stage;
  if (before != after) programDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD value) {
  if (stage >= 8 || s >= 32) return D3DERR_INVALIDCALL;
  if (st_.stage[stage][s] == value) return D3D_OK;
  st_.stage[stage][s] = value;
  // Stage states feed the fixed-function key. If the change makes no difference to it,
  // CurrentProgram finds the same program in its cache again.
  programDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD* value) {
  if (!value || stage >= 8 || s >= 32) return D3DERR_INVALIDCALL;
  *value = st_.stage[stage][s];
  return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD value) {
  if (sampler >= 16 || s >= 16) return D3DERR_INVALIDCALL;
  if (st_.sampler[sampler][s] == value) return D3D_OK;
  st_.sampler[sampler][s] = value;
  // All 16 samplers are stored so that they read back, but only the first kStages have a GL
  // sampler.
  if (sampler < kStages) samplerDirty_ |= 1u << sampler;
  return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD* value) {
  if (!value || sampler >= 16 || s >= 16) return D3DERR_INVALIDCALL;
  *value = st_.sampler[sampler][s];
  return D3D_OK;
}

// ---- vertex input and draws ----

HRESULT GlDevice::SetFVF(DWORD fvf) {
  if (st_.fvf == fvf) return D3D_OK;
  st_.fvf = fvf;
  // The format decides both where the attributes lie in a vertex and which inputs the generated
  // shader has.
  vertexDirty_ = programDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  // Only stream 0 exists; the whole vertex comes from one buffer.
  if (stream) return D3DERR_INVALIDCALL;
  if (stream_ == buffer && streamOffset_ == offset && streamStride_ == stride) return D3D_OK;
  Rebind(stream_, buffer);
  streamOffset_ = offset;
  streamStride_ = stride;
  vertexDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  if (indices_ == buffer) return D3D_OK;
  Rebind(indices_, buffer);
  // The index binding is part of the vertex array object, so it stays with vao_ and draws need not
  // set it again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? static_cast<GlIndexBuffer*>(buffer)->name : 0);
  return D3D_OK;
}

void GlDevice::SetupVertexInput() {
  // Describes the vertex to GL from the FVF. For position, normal and one texture coordinate pair,
  // the offsets are 0, 12 and 24 and the stride is 32. Each attribute pointer takes the buffer
  // bound to GL_ARRAY_BUFFER at that moment, so the bind comes first.
  FvfLayout l = ComputeFvfLayout(st_.fvf);
  auto* vb = static_cast<GlVertexBuffer*>(stream_);
  glBindBuffer(GL_ARRAY_BUFFER, vb->name);
  GLsizei stride = GLsizei(streamStride_);
  auto at = [&](int offset) { return reinterpret_cast<const void*>(uintptr_t(streamOffset_) + uintptr_t(offset)); };
  auto attr = [&](int loc, bool on, GLint size, GLenum type, GLboolean norm, int offset) {
    // With its array off, an attribute has the constant value set at the end of this function for
    // every vertex: white for diffuse and zero for specular.
    if (!on) {
      glDisableVertexAttribArray(GLuint(loc));
      return;
    }
    glEnableVertexAttribArray(GLuint(loc));
    glVertexAttribPointer(GLuint(loc), size, type, norm, stride, at(offset));
  };
  attr(kAttrPosition, l.position >= 0, l.positionSize, GL_FLOAT, GL_FALSE, 0);
  attr(kAttrNormal, l.normal >= 0, 3, GL_FLOAT, GL_FALSE, l.normal);
  // Vertex colours lie in memory as blue, green, red, alpha. GL_BGRA in place of a size makes GL
  // reorder them, and it is allowed only with normalized values.
  attr(kAttrDiffuse, l.diffuse >= 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.diffuse);
  attr(kAttrSpecular, l.specular >= 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.specular);
  for (int i = 0; i < 8; i++) attr(kAttrTex0 + i, i < l.texCount, l.texSize[i], GL_FLOAT, GL_FALSE, l.tex[i]);
  // Inputs a vertex shader reads that the format lacks.
  glVertexAttrib4f(kAttrDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(kAttrSpecular, 0.0f, 0.0f, 0.0f, 0.0f);
}

void GlDevice::ApplyRenderStates() {
  const DWORD* r = st_.render;
  if (r[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    // Without separate alpha blending, the alpha channel uses the colour factors and operation.
    bool sep = r[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    glBlendFuncSeparate(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]),
                        BlendFactor(sep ? r[D3DRS_SRCBLENDALPHA] : r[D3DRS_SRCBLEND]),
                        BlendFactor(sep ? r[D3DRS_DESTBLENDALPHA] : r[D3DRS_DESTBLEND]));
    glBlendEquationSeparate(BlendOp(r[D3DRS_BLENDOP]), BlendOp(sep ? r[D3DRS_BLENDOPALPHA] : r[D3DRS_BLENDOP]));
    float c[4];
    ColorToFloats(r[D3DRS_BLENDFACTOR], c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  } else {
    glDisable(GL_BLEND);
  }
  // Turning the GL depth test off also stops depth writes, which matches D3D with Z disabled.
  if (r[D3DRS_ZENABLE] && depth_) {
    glEnable(GL_DEPTH_TEST);
    DWORD f = r[D3DRS_ZFUNC];
    // D3D's comparison values 1 to 8 follow the same order as GL's from GL_NEVER on: 4, less or
    // equal, becomes GL_NEVER + 3 = GL_LEQUAL. Anything outside that range also becomes GL_LEQUAL.
    glDepthFunc(f >= 1 && f <= 8 ? GLenum(GL_NEVER + f - 1) : GL_LEQUAL);
    glDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // Rows are stored top down, so the window-space winding GL sees is the one D3D sees on screen.
  if (r[D3DRS_CULLMODE] == D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // GL names windings with y pointing up, while rows here run downwards. The triangle (0,0),
    // (10,0), (0,10) is counter-clockwise to GL and clockwise on the screen. Culling clockwise
    // faces therefore means making GL_CW the front and culling the back.
    glCullFace(GL_BACK);
    glFrontFace(r[D3DRS_CULLMODE] == D3DCULL_CW ? GL_CW : GL_CCW);
  }
  DWORD m = r[D3DRS_COLORWRITEENABLE];
  glColorMask((m & D3DCOLORWRITEENABLE_RED) != 0, (m & D3DCOLORWRITEENABLE_GREEN) != 0,
              (m & D3DCOLORWRITEENABLE_BLUE) != 0, (m & D3DCOLORWRITEENABLE_ALPHA) != 0);
  const D3DVIEWPORT9& v = st_.viewport;
  // The viewport's Y is used unflipped, since row 0 of the target is the top row in D3D's terms
  // too.
  glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
  glDepthRange(v.MinZ, v.MaxZ);
  glDisable(GL_SCISSOR_TEST);
}

void GlDevice::BindTexturesAndSamplers() {
  if (texturesDirty_) {
    for (int i = 0; i < kStages; i++) {
      if (!(texturesDirty_ & (1u << i))) continue;
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      IDirect3DBaseTexture9* t = textures_[i];
      // A texture unit has a separate binding for each target. Clearing both keeps a cube map from
      // staying bound after a 2D texture or none has taken its stage.
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      if (!t) continue;
      GlImage* img = t->GetType() == D3DRTYPE_CUBETEXTURE ? &static_cast<GlCubeTexture*>(t)->img
                                                          : &static_cast<GlTexture*>(t)->img;
      glBindTexture(img->target, img->tex);
    }
    glActiveTexture(GL_TEXTURE0);
    texturesDirty_ = 0;
  }
  for (int i = 0; i < kStages; i++) {
    if (!(samplerDirty_ & (1u << i))) continue;
    const DWORD* s = st_.sampler[i];
    GLuint sm = samplers_[i];
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[D3DSAMP_ADDRESSU], info_.mirrorOnce)));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[D3DSAMP_ADDRESSV], info_.mirrorOnce)));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, GLint(AddressMode(s[D3DSAMP_ADDRESSW], info_.mirrorOnce)));
    // The filter values rise from point through linear to anisotropic, so this treats anisotropic
    // as linear; the degree of anisotropy is set further down.
    bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    GLenum minf;
    // GL folds the mip filter into the minification filter. With no mip filter, only the base
    // level is sampled.
    switch (s[D3DSAMP_MIPFILTER]) {
      case D3DTEXF_POINT: minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
      case D3DTEXF_LINEAR: case D3DTEXF_ANISOTROPIC:
        minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
      default: minf = minLinear ? GL_LINEAR : GL_NEAREST; break;
    }
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, GLint(minf));
    float bias;
    // The bias is a float stored bit for bit in a DWORD: 0xBF000000 is -0.5. A bit pattern that is
    // infinite or not a number becomes 0.
    std::memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], 4);
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
    if (info_.anisotropic) {
      bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
      // GL refuses values below 1, so the degree is held between 1 and the limit: with a limit of
      // 16, 0 becomes 1 and 32 becomes 16.
      float a = aniso ? std::min(std::max(1.0f, float(s[D3DSAMP_MAXANISOTROPY])), info_.maxAnisotropy) : 1.0f;
      glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY, a);
    }
  }
  samplerDirty_ = 0;
}

GLuint GlDevice::CompileShader(GLenum type, const std::string& source) {
  // Keyed by the full source text, so states that generate the same text share a shader. A failure
  // is stored as 0, so it is reported once and not compiled again at each draw.
  auto it = shaderCache_.find(source);
  if (it != shaderCache_.end()) return it->second;
  GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: shader compilation failed: %s\n%s\n", log, text);
    glDeleteShader(s);
    s = 0;
  }
  shaderCache_[source] = s;
  return s;
}

// Returns a pointer into programs_, or null if the shaders do not link. The entry is added before
// linking, so a failed combination is found later with program 0 and gives null without another
// attempt. A shader name of 0, from a failed compilation, ends the same way.
Program* GlDevice::LinkProgram(GLuint vs, GLuint fs, GLuint gs, const TranslatedShader* vsInfo,
                               const TranslatedShader* psInfo) {
  auto key = std::make_tuple(vs, fs, gs);
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.program ? &it->second : nullptr;
  Program& p = programs_[key];
  if (!vs || !fs) return nullptr;
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  if (gs) glAttachShader(prog, gs);
  // Attribute locations take effect at link time, so they have to be bound before glLinkProgram.
  // They tie the translated shader's inputs to the slots SetupVertexInput fills.
  if (vsInfo)
    for (auto& a : vsInfo->attributes) glBindAttribLocation(prog, GLuint(a.second), a.first.c_str());
  glLinkProgram(prog);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: program link failed: %s\n", log);
    glDeleteProgram(prog);
    return nullptr;
  }
  p.program = prog;
  // GL answers -1 for a uniform that the program does not have or that was optimised away, and
  // UploadUniforms skips those.
  auto loc = [&](const char* n) { return glGetUniformLocation(prog, n); };
  p.worldView = loc("uWorldView");
  p.proj = loc("uProj");
  p.normalMat = loc("uNormalMat");
  p.texMat = loc("uTexMat");
  p.posFix = loc("lark_PosFix");
  p.viewport = loc("uViewport");
  p.mat = loc("uMat");
  p.power = loc("uPower");
  p.ambient = loc("uAmbient");
  p.lightDiffuse = loc("uLightDiffuse");
  p.lightSpecular = loc("uLightSpecular");
  p.lightAmbient = loc("uLightAmbient");
  p.lightDir = loc("uLightDir");
  p.fogRange = loc("uFogRange");
  p.tfactor = loc("uTFactor");
  p.fogColor = loc("uFogColor");
  p.alpha = loc("uAlpha");
  // Sampler uniforms can be set only on the program in use. They are set once, as the unit for a
  // stage does not change.
  glUseProgram(prog);
  for (int i = 0; i < kStages; i++) {
    std::string n = std::string("uTex") + std::to_string(i);
    GLint l = loc(n.c_str());
    if (l >= 0) glUniform1i(l, i);
  }
  if (vsInfo && !vsInfo->uniformArray.empty()) {
    p.vsConst = loc(vsInfo->uniformArray.c_str());
    p.vsRegs = vsInfo->constantReg;
  }
  if (psInfo) {
    if (!psInfo->uniformArray.empty()) {
      p.psConst = loc(psInfo->uniformArray.c_str());
      p.psRegs = psInfo->constantReg;
    }
    for (auto& s : psInfo->samplers) {
      GLint l = loc(s.first.c_str());
      if (l >= 0) glUniform1i(l, s.second);
    }
  }
  return &p;
}

Program* GlDevice::CurrentProgram(bool triangles) {
  if (triangles != lastTriangles_) {
    lastTriangles_ = triangles;
    programDirty_ = true;
  }
  // The common case: nothing that shapes the program has changed since the last draw.
  if (!programDirty_ && program_) return program_;
  programDirty_ = false;
  uint8_t kinds[kStages];
  unsigned cubeMask = 0, projectedMask = 0;
  for (int i = 0; i < kStages; i++) {
    // 0 is no texture, 1 a 2D texture and 2 a cube map.
    kinds[i] = !textures_[i] ? 0 : textures_[i]->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
    if (kinds[i] == 2) cubeMask |= 1u << i;
    if (st_.stage[i][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) projectedMask |= 1u << i;
  }
  auto translate = [&](const std::vector<DWORD>& tokens, uint64_t serial, unsigned cube, unsigned proj,
                       unsigned after, GLenum type) -> std::pair<GLuint, TranslatedShader>* {
    // A shader may need several translations, because its text depends on which stages hold cube
    // maps or projected coordinates and on the work added after it. Shader 7 with a cube map in
    // stage 1 has the key "7:2:0:0". A failed translation is kept with the name 0, so it is
    // reported once.
    std::string key = std::to_string(serial) + ":" + std::to_string(cube) + ":" + std::to_string(proj) + ":" +
                      std::to_string(after);
    auto it = translations_.find(key);
    if (it == translations_.end()) {
      TranslatedShader t = TranslateShader(tokens, cube, proj, after);
      GLuint s = 0;
      if (t.ok) s = CompileShader(type, t.glsl);
      else std::fprintf(stderr, "d3d9: shader translation failed: %s\n", t.error.c_str());
      it = translations_.emplace(key, std::make_pair(s, std::move(t))).first;
    }
    return &it->second;
  };
  if (!vs_ && !ps_) {
    FfpKey key = MakeFfpKey(st_, st_.fvf, kinds, false, triangles);
    std::string k(reinterpret_cast<const char*>(&key), sizeof key);
    auto it = ffpPrograms_.find(k);
    if (it != ffpPrograms_.end()) return program_ = it->second;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, FfpVertexSource(key));
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FfpFragmentSource(key));
    // Only keys with wrapped triangles need a geometry shader.
    GLuint gs = key.wrapTriangles ? CompileShader(GL_GEOMETRY_SHADER, FfpGeometrySource(key)) : 0;
    Program* p = LinkProgram(vs, fs, gs, nullptr, nullptr);
    ffpPrograms_[k] = p;
    return program_ = p;
  }
  // At least one D3D shader is set. The half that is missing is generated from the fixed-function
  // state with this key, and no geometry shader is used.
  FfpKey key = MakeFfpKey(st_, st_.fvf, kinds, ps_ != nullptr, false);
  // Alpha test and fog still follow a pixel shader.
  const unsigned alpha = AlphaTestFunction(st_.render[D3DRS_ALPHATESTENABLE], st_.render[D3DRS_ALPHAFUNC]);
  unsigned after = (alpha ? kPixelAlphaTest | alpha << kPixelAlphaShift : 0u) |
                   (st_.render[D3DRS_FOGENABLE] ? kPixelFog : 0u);
  // Both pointers refer to entries of translations_. The second call may add an entry, which
  // leaves the first pointer valid because an unordered_map does not move its elements.
  std::pair<GLuint, TranslatedShader>* v =
      vs_ ? translate(vs_->tokens, vs_->serial, 0, 0, 0, GL_VERTEX_SHADER) : nullptr;
  std::pair<GLuint, TranslatedShader>* f =
      ps_ ? translate(ps_->tokens, ps_->serial, cubeMask, projectedMask, after, GL_FRAGMENT_SHADER) : nullptr;
  GLuint vsName = v ? v->first : CompileShader(GL_VERTEX_SHADER, FfpVertexSource(key));
  GLuint fsName = f ? f->first : CompileShader(GL_FRAGMENT_SHADER, FfpFragmentSource(key));
  return program_ = LinkProgram(vsName, fsName, 0, v ? &v->second : nullptr, f ? &f->second : nullptr);
}

// Vectors are rows in D3D, so a * b applies a first and then b. The result must not be one of the
// inputs, because it is written while they are still being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

// The normal matrix: inverse transpose of the upper 3 x 3, as GLSL column-major data.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
  // A matrix that flattens space has no inverse; its normals become zero instead of infinite. For
  // a scale of 2 along x, the determinant is 2 and the result has 0.5 in x and 1 in y and z.
  float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // The cofactors over the determinant are the inverse transpose N; a row-vector normal becomes n N.
  float cof[3][3] = {{A, B, C},
                     {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                     {b * f - c * e, -(a * f - c * d), a * e - b * d}};
  // As GLSL data for N_glsl * n: column i is row i of N.
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) out[col * 3 + row] = cof[col][row] * s;
}

void GlDevice::UploadUniforms(Program& p) {
  // Each block follows this pattern: a group goes up only if the program has not seen its latest
  // serial. The program must already be in use, since glUniform writes to the current one.
  if (p.serial[kGroupTransform] != serial_[kGroupTransform]) {
    p.serial[kGroupTransform] = serial_[kGroupTransform];
    D3DMATRIX wv;
    Multiply(st_.world, st_.view, wv);
    // Sent without transposing. D3D stores rows and GLSL reads the same memory as columns, which
    // is the transpose, so matrix times column vector in the shader equals D3D's row vector times
    // matrix.
    if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]);
    if (p.proj >= 0) glUniformMatrix4fv(p.proj, 1, GL_FALSE, &st_.projection.m[0][0]);
    if (p.normalMat >= 0) {
      float n[9];
      NormalMatrix(wv, n);
      glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, n);
    }
  }
  if (p.serial[kGroupViewport] != serial_[kGroupViewport]) {
    p.serial[kGroupViewport] = serial_[kGroupViewport];
    const D3DVIEWPORT9& v = st_.viewport;
    // Half a pixel in clip space: the range of 2 units covers, say, 800 pixels, so half a pixel is
    // 1/800.
    if (p.posFix >= 0) glUniform4f(p.posFix, 1.0f / float(v.Width), 1.0f / float(v.Height), 0.0f, 0.0f);
    if (p.viewport >= 0) glUniform4f(p.viewport, float(v.X), float(v.Y), float(v.Width), float(v.Height));
  }
  if (p.serial[kGroupTexMat] != serial_[kGroupTexMat]) {
    p.serial[kGroupTexMat] = serial_[kGroupTexMat];
    // The texture matrices lie one after another in the state, so one call sends the first kStages
    // of them.
    if (p.texMat >= 0) glUniformMatrix4fv(p.texMat, kStages, GL_FALSE, &st_.texture[0].m[0][0]);
  }
  if (p.serial[kGroupMaterial] != serial_[kGroupMaterial]) {
    p.serial[kGroupMaterial] = serial_[kGroupMaterial];
    const D3DMATERIAL9& m = st_.material;
    // Gathered in a fixed order so that one call fills the uniform array; the shader source has to
    // read the entries in the same order.
    const D3DCOLORVALUE c[4] = {m.Diffuse, m.Ambient, m.Specular, m.Emissive};
    if (p.mat >= 0) glUniform4fv(p.mat, 4, &c[0].r);
    if (p.power >= 0) glUniform1f(p.power, m.Power);
  }
  if (p.serial[kGroupLights] != serial_[kGroupLights]) {
    p.serial[kGroupLights] = serial_[kGroupLights];
    float amb[4];
    ColorToFloats(st_.render[D3DRS_AMBIENT], amb);
    if (p.ambient >= 0) glUniform4fv(p.ambient, 1, amb);
    float dif[8][4], spe[8][4], am[8][4], dir[8][3];
    // All eight lights are sent, enabled or not, because which ones count is part of the program.
    for (int i = 0; i < 8; i++) {
      const D3DLIGHT9& l = st_.lights[i];
      std::memcpy(dif[i], &l.Diffuse, 16);
      std::memcpy(spe[i], &l.Specular, 16);
      std::memcpy(am[i], &l.Ambient, 16);
      // Towards the light, in camera space.
      const D3DMATRIX& v = st_.view;
      // The direction goes through the upper 3 x 3 of the view matrix only, as a direction is not
      // moved by the camera's position.
      float x = l.Direction.x * v._11 + l.Direction.y * v._21 + l.Direction.z * v._31;
      float y = l.Direction.x * v._12 + l.Direction.y * v._22 + l.Direction.z * v._32;
      float z = l.Direction.x * v._13 + l.Direction.y * v._23 + l.Direction.z * v._33;
      float len = std::sqrt(x * x + y * y + z * z);
      // Normalizes and reverses in one step: with an identity view, a light shining along (0, 0,
      // 2) gives (0, 0, -1). A zero direction stays zero instead of dividing by zero.
      float s = len > 0.0f ? -1.0f / len : 0.0f;
      dir[i][0] = x * s;
      dir[i][1] = y * s;
      dir[i][2] = z * s;
    }
    if (p.lightDiffuse >= 0) glUniform4fv(p.lightDiffuse, 8, dif[0]);
    if (p.lightSpecular >= 0) glUniform4fv(p.lightSpecular, 8, spe[0]);
    if (p.lightAmbient >= 0) glUniform4fv(p.lightAmbient, 8, am[0]);
    if (p.lightDir >= 0) glUniform3fv(p.lightDir, 8, dir[0]);
  }
  if (p.serial[kGroupFog] != serial_[kGroupFog]) {
    p.serial[kGroupFog] = serial_[kGroupFog];
    float start, end, c[4];
    // The fog distances are floats stored bit for bit in the DWORD state table, so they are copied
    // and not converted.
    std::memcpy(&start, &st_.render[D3DRS_FOGSTART], 4);
    std::memcpy(&end, &st_.render[D3DRS_FOGEND], 4);
    ColorToFloats(st_.render[D3DRS_FOGCOLOR], c);
    if (p.fogRange >= 0) glUniform2f(p.fogRange, start, end);
    if (p.fogColor >= 0) glUniform4fv(p.fogColor, 1, c);
  }
  if (p.serial[kGroupFragment] != serial_[kGroupFragment]) {
    p.serial[kGroupFragment] = serial_[kGroupFragment];
    float c[4];
    ColorToFloats(st_.render[60], c);
    if (p.tfactor >= 0) glUniform4fv(p.tfactor, 1, c);
    // The reference is passed as 0 to 255 and not scaled to 0..1; only the low byte counts.
    if (p.alpha >= 0) glUniform2f(p.alpha, float(st_.render[D3DRS_ALPHAREF] & 0xFF), float(st_.render[D3DRS_ALPHAFUNC]));
  }
  // Sends only the registers the shader uses. With regs {4, 0}, element 0 of the uniform array
  // receives register 4 and element 1 register 0. Entries outside the register file are skipped.
  auto upload = [](GLint loc, const std::vector<int>& regs, const float (*consts)[4], int limit) {
    if (loc < 0) return;
    for (size_t i = 0; i < regs.size(); i++)
      if (regs[i] >= 0 && regs[i] < limit) glUniform4fv(loc + GLint(i), 1, consts[regs[i]]);
  };
  if (p.serial[kGroupVsConst] != serial_[kGroupVsConst]) {
    p.serial[kGroupVsConst] = serial_[kGroupVsConst];
    upload(p.vsConst, p.vsRegs, vsConst_, 256);
  }
  if (p.serial[kGroupPsConst] != serial_[kGroupPsConst]) {
    p.serial[kGroupPsConst] = serial_[kGroupPsConst];
    upload(p.psConst, p.psRegs, psConst_, 32);
  }
}

// Brings GL up to date with the device state before a draw, and returns false when there is
// nothing to draw from or no program. The order counts: uniforms go to the program in use, so the
// program is chosen and made current first.
bool GlDevice::PrepareDraw(D3DPRIMITIVETYPE type) {
  if (!stream_ || !streamStride_) return false;
  ctx_->MakeCurrent();
  BindDrawTarget();
  if (renderStatesDirty_) {
    ApplyRenderStates();
    renderStatesDirty_ = false;
  }
  // Read before CurrentProgram, which overwrites program_; the comparison below saves a
  // glUseProgram when nothing changed.
  Program* prev = program_;
  Program* p = CurrentProgram(type == D3DPT_TRIANGLELIST);
  if (!p) return false;
  if (p != prev) glUseProgram(p->program);
  UploadUniforms(*p);
  BindTexturesAndSamplers();
  if (vertexDirty_) {
    SetupVertexInput();
    vertexDirty_ = false;
  }
  return true;
}

// Two triangles of a list need 6 vertices. Strips and fans give 0, and the draw functions turn
// that, like a count of 0, into D3DERR_INVALIDCALL. GlPrimitive can therefore treat whatever is
// left as a triangle list.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    default: return 0;
  }
}

GLenum GlPrimitive(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    default: return GL_TRIANGLES;
  }
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  UINT n = VertexCount(type, count);
  if (!n) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type)) return D3DERR_INVALIDCALL;
  glDrawArrays(GlPrimitive(type), GLint(startVertex), GLsizei(n));
  return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                       UINT count) {
  UINT n = VertexCount(type, count);
  if (!n || !indices_) return D3DERR_INVALIDCALL;
  // The last index read must lie inside the buffer at 2 bytes each: a 12-byte buffer holds 6
  // indices, enough for two triangles from index 0.
  if (size_t(startIndex + n) * 2 > static_cast<GlIndexBuffer*>(indices_)->store.bytes.size())
    return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type)) return D3DERR_INVALIDCALL;
  // GL takes the byte offset into the bound index buffer in the form of a pointer. The base vertex
  // is added to each index after it is read, as in D3D.
  glDrawElementsBaseVertex(GlPrimitive(type), GLsizei(n), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
  return D3D_OK;
}

// ---- shaders ----

template <class Impl, class Iface>
HRESULT CreateShaderObject(DWORD versionTag, const DWORD* tokens, Iface** out) {
  std::vector<DWORD> t;
  // The tokens are copied, so the caller may free them afterwards. The upper half of the first
  // token tells vertex shaders from pixel shaders, so one kind passed as the other is refused.
  if (!out || !CopyShaderTokens(tokens, t) || (t[0] & 0xFFFF0000u) != versionTag) return D3DERR_INVALIDCALL;
  // A trial translation whose text is thrown away: it makes an unsupported shader fail at creation
  // and not at a draw. The text that is used is made in CurrentProgram, once the bound textures
  // are known.
  if (!TranslateShader(t, 0, 0).ok) return D3DERR_INVALIDCALL;
  *out = new Impl(std::move(t));
  return D3D_OK;
}

HRESULT GlDevice::CreateVertexShader(const DWORD* tokens, IDirect3DVertexShader9** out) {
  return CreateShaderObject<GlVertexShader>(0xFFFE0000u, tokens, out);
}

HRESULT GlDevice::CreatePixelShader(const DWORD* tokens, IDirect3DPixelShader9** out) {
  return CreateShaderObject<GlPixelShader>(0xFFFF0000u, tokens, out);
}

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  // The current program stays valid if the same shader is set again, so it is marked stale only
  // when the binding changed.
  if (Rebind(vs_, static_cast<GlVertexShader*>(shader))) programDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (Rebind(ps_, static_cast<GlPixelShader*>(shader))) programDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start + count > 256) return D3DERR_INVALIDCALL;
  // A register is four floats, 16 bytes, and the rows of the array lie next to each other, so one
  // copy fills several registers.
  std::memcpy(vsConst_[start], data, size_t(count) * 16);
  Bump(kGroupVsConst);
  return D3D_OK;
}

HRESULT GlDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start + count > 32) return D3DERR_INVALIDCALL;
  std::memcpy(psConst_[start], data, size_t(count) * 16);
  Bump(kGroupPsConst);
  return D3D_OK;
}

}  // namespace

// A window that no display shows has nothing to wait for, so the interval is 0 whatever was asked.
// The default interval and unknown values wait for one refresh.
int SwapInterval(UINT presentationInterval, bool shownOnDisplay) {
  if (!shownOnDisplay) return 0;
  switch (presentationInterval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE: return 0;
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 1;
  }
}

// Returns null when no GL context could be made, so the caller learns of it before creating a
// device. Otherwise the caller owns the returned reference.
IDirect3D9* CreateGlDirect3D9(UINT) {
  auto* d3d = new GlDirect3D9();
  if (!d3d->info.ok) {
    d3d->Release();
    return nullptr;
  }
  return d3d;
}

}  // namespace lark_d3d9
