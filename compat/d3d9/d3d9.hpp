// Direct3D 9 as the renderer uses it: interfaces, states, formats, caps and result codes.
// Numeric values are the documented ones (materials and object files store them).
// Direct3DCreate9 returns the OpenGL 3.3 core implementation unless a test has installed another factory
// (see fake.hpp).
#pragma once

#include "compat/win32/types.hpp"

using D3DCOLOR = DWORD;
// Each channel is cut to its low 8 bits, so 256 becomes 0 and does not spill into the next
// channel. ARGB(255, 255, 128, 0) gives 0xFFFF8000.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

constexpr UINT D3D_SDK_VERSION = 31;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- result codes ----
constexpr HRESULT MAKE_D3DHRESULT(DWORD code) { return HRESULT(0x88760000u | code); }
// Success is zero, while the error codes have the top bit set and are negative as an HRESULT.
// D3DERR_INVALIDCALL, for example, is 0x88760000 | 2156 = 0x8876086C.
constexpr HRESULT D3D_OK = 0;
// Means "busy, try again", not a broken device.
constexpr HRESULT D3DERR_WASSTILLDRAWING = MAKE_D3DHRESULT(540);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MAKE_D3DHRESULT(380);
constexpr HRESULT D3DERR_NOTFOUND = MAKE_D3DHRESULT(2150);
// A lost device cannot be reset yet, so the caller has to wait; D3DERR_DEVICENOTRESET says that
// Reset may now be tried.
constexpr HRESULT D3DERR_DEVICELOST = MAKE_D3DHRESULT(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MAKE_D3DHRESULT(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MAKE_D3DHRESULT(2154);
constexpr HRESULT D3DERR_INVALIDCALL = MAKE_D3DHRESULT(2156);

// ---- formats ----
enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  // Names list the channels from the highest bits down. In little-endian memory a pixel of this
  // format is therefore the bytes blue, green, red, alpha.
  D3DFMT_A8R8G8B8 = 21,
  // The X bits carry no meaning but still take space: a pixel is 4 bytes, as with A8R8G8B8.
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_D32 = 71,
  // The only depth format here with stencil bits; clearing stencil needs such a surface.
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  // Two bytes per index, so an index reaches at most 65535; larger meshes rely on the base vertex
  // of the draw call.
  D3DFMT_INDEX16 = 101,
  // Four-character codes put the first character in the lowest byte, so DXT1 is 0x31545844. The
  // DXT formats store 4 x 4 pixel blocks: 8 bytes each for DXT1, 16 for DXT3 and DXT5. A row of
  // blocks in a 64 pixel wide DXT1 texture takes 16 * 8 = 128 bytes.
  D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
  D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
  D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
  // Planar: a full-size brightness plane followed by two quarter-size colour planes. The two
  // formats below are packed instead, with two pixels in 4 bytes.
  D3DFMT_YV12 = MAKEFOURCC('Y', 'V', '1', '2'),
  D3DFMT_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y'),
  D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2'),
};

// Default-pool resources must be released before a device Reset and made again afterwards; managed
// and system-memory ones survive it.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

// Usage values are bits and can be combined, but render targets and depth surfaces have to live in
// the default pool.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
// Needed for D3DLOCK_DISCARD on a buffer, and not allowed together with the managed pool.
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x10;
// A promise by the caller not to touch data that queued draws may still read, so the lock need not
// wait for them.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
// Gives up the whole old content in return for fresh memory. A streaming buffer typically appends
// with NOOVERWRITE and discards when it is full.
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// The values have gaps, so they cannot serve directly as indices into a packed table.
enum D3DRESOURCETYPE : DWORD {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// The order matches OpenGL's cube map targets, so a face can be added to
// GL_TEXTURE_CUBE_MAP_POSITIVE_X.
enum D3DCUBEMAP_FACES : DWORD {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1 };
// With DISCARD the back buffer's content is undefined after Present, so a frame must be drawn in
// full; COPY preserves it.
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DTEXTUREFILTERTYPE : DWORD {
  // As a mip filter this turns mipmapping off, and only the top level is sampled.
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// A pure device does not support reading back most of its state, so code that uses the Get calls
// for render state cannot ask for it.
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// Software and hardware vertex processing exclude each other; device creation takes one of them.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
// These are bits, not counts: three refreshes is 4 and four is 8. Code must not pass a plain
// number of refreshes.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr UINT D3DPRESENT_INTERVAL_THREE = 0x4;
constexpr UINT D3DPRESENT_INTERVAL_FOUR = 0x8;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Flags for Clear, combined with "or". Asking for depth or stencil without a surface that has it
// makes the call fail.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// ---- render states ----
enum D3DRENDERSTATETYPE : DWORD {
  // Every state travels as a DWORD, whatever its real type, so the meaning of a value depends on
  // the state it is set for.
  D3DRS_ZENABLE = 7,
  // Has an effect only while the depth test is enabled: to write depth without testing, keep
  // ZENABLE on and use D3DCMP_ALWAYS.
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  // A reference from 0 to 255 on the scale of 8-bit alpha, so 128 is about one half.
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // Takes the bits of a float and not a converted integer: 1.0f is passed as 0x3F800000. The same
  // goes for FOGEND.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  // One state per texture coordinate set, holding D3DWRAPCOORD bits. It makes interpolation take
  // the shorter way round the texture and is unrelated to the WRAP address mode.
  D3DRS_WRAP0 = 128,
  D3DRS_WRAP1 = 129,
  D3DRS_WRAP2 = 130,
  D3DRS_WRAP3 = 131,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  // A mask of D3DCOLORWRITEENABLE bits; zero lets a draw update depth or stencil while leaving
  // colour alone.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_BLENDFACTOR = 193,
  // While this is off, alpha is blended with the colour factors and the three states below are
  // ignored.
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};

enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
// The incoming value stands on the left: LESSEQUAL passes when new <= stored. The order equals
// OpenGL's, so GL_NEVER + value - 1 converts one to the other.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
// Names the winding that is removed, not the one that is kept.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Factors multiply the source or destination colour before the blend operation. Ordinary
// transparency is SRCALPHA with INVSRCALPHA: at alpha 0.25 the result is a quarter source and
// three quarters destination.
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  // Reads the constant colour set with D3DRS_BLENDFACTOR.
  D3DBLEND_BLENDFACTOR = 14,
  D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : DWORD {
  D3DBLENDOP_ADD = 1,
  // Source minus destination; REVSUBTRACT swaps the two. MIN and MAX compare the colours without
  // applying the blend factors.
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_LINEAR = 3 };
// Says where lighting takes a material colour from: the material itself, the vertex's diffuse
// colour or its specular colour.
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// The bits run red, green, blue, alpha from the lowest up, unlike the order in a D3DCOLOR. All
// four together are 15.
constexpr DWORD D3DCOLORWRITEENABLE_RED = 0x1;
constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 0x2;
constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 0x4;
constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 0x8;
constexpr DWORD D3DWRAPCOORD_0 = 0x1;
constexpr DWORD D3DWRAPCOORD_1 = 0x2;

// ---- texture stage states ----
enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // Holds a coordinate set number in the low 16 bits and a D3DTSS_TCI mode above them. 0x20001
  // generates coordinates from the camera-space position and uses the wrap mode of set 1.
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  // The third operand, read only by operations that need one, such as D3DTOP_LERP.
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
};

enum D3DTEXTUREOP : DWORD {
  // As a colour operation this ends the chain: the stage and those after it do not contribute.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Adds the arguments and subtracts 0.5, so an argument of 0.5 is neutral and smaller ones
  // darken.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  // Computes a + b - a * b, which cannot exceed 1 for inputs up to 1: 0.5 and 0.5 give 0.75.
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDCURRENTALPHA = 16,
  // Adds argument 1's colour to argument 2's colour scaled by argument 1's alpha.
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_DOTPRODUCT3 = 24,
  // Argument 0 is the weight of argument 1, and the remainder goes to argument 2: a weight of 0.25
  // takes a quarter of argument 1.
  D3DTOP_LERP = 26,
};

// Separates the source from the modifier bits above it. 0x12 is the texture with D3DTA_COMPLEMENT,
// that is, one minus the texture value.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
constexpr DWORD D3DTA_DIFFUSE = 0x00;
// The result of the previous stage; in stage 0 it equals the diffuse colour.
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_SPECULAR = 0x04;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000;
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

enum D3DTEXTURETRANSFORMFLAGS : DWORD {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  // Added to a count, it divides the coordinates by the last counted one: 256 + 3 divides the
  // first two by the third.
  D3DTTFF_PROJECTED = 256,
};

// ---- sampler states ----
enum D3DSAMPLERSTATETYPE : DWORD {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // A float passed by its bits, like the fog distances.
  D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXANISOTROPY = 10,
};
enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_MIRRORONCE = 5,
};

// ---- transforms, vertex formats, primitives ----
enum D3DTRANSFORMSTATETYPE : DWORD {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  // Texture matrices are numbered consecutively, so stage n uses D3DTS_TEXTURE0 + n.
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE1 = 17,
  D3DTS_TEXTURE2 = 18,
  D3DTS_TEXTURE3 = 19,
  D3DTS_WORLD = 256,
};

constexpr DWORD D3DFVF_XYZ = 0x002;
// Positions already in pixels, with a reciprocal w as fourth float; such vertices skip
// transformation and lighting.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of coordinate sets is a 4-bit count, not a set of flags: TEX3 equals TEX1 | TEX2, so
// test it by masking and shifting. For 0x244 the count is 2 and the vertex takes 16 + 4 + 2 * 8 =
// 36 bytes.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
// Two floats per set is the default and coded as zero, so the set number does not matter.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD) { return 0; }
// Each set has a 2-bit size code from bit 16 up: set 1 gives 1 << 18 = 0x40000.
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD set) { return 1u << (set * 2 + 16); }

// Draw calls count primitives, not vertices: 10 primitives read 30 indices from a triangle list
// and 20 from a line list.
enum D3DPRIMITIVETYPE : DWORD { D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_TRIANGLELIST = 4 };

// ---- caps ----
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Sizes that are not powers of two work only under restrictions, such as clamped addressing and a
// single mip level.
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x2;
constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x20;
constexpr DWORD D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000;
constexpr DWORD D3DTEXOPCAPS_LERP = 0x2000000;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
// Packs the version so that a plain comparison orders it within one shader kind: 1.1 is 0xFFFE0101
// and 2.0 is 0xFFFE0200. Pixel versions have another prefix and must not be compared with vertex
// ones.
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }

// The capability fields the renderer reads.
struct D3DCAPS9 {
  DWORD TextureCaps;
  DWORD TextureFilterCaps;
  DWORD TextureAddressCaps;
  DWORD TextureOpCaps;
  DWORD RasterCaps;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD MaxActiveLights;
  DWORD VertexShaderVersion;
  DWORD PixelShaderVersion;
  DWORD MaxVertexShaderConst;
};

// ---- plain structures ----
struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

// In windowed mode a zero back buffer size means the window's client area, and the refresh rate
// must be zero.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, which may exceed the width times the pixel size. Step rows by
  // Pitch; for DXT formats a step covers a row of blocks.
  INT Pitch;
  void* pBits;
};

struct D3DRECT {
  // The right and lower edges are exclusive: x1 = 0 and x2 = 10 cover ten pixels.
  LONG x1, y1, x2, y2;
};

struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};

// Row-vector matrix: points are multiplied from the left (v' = v M); m[row][column].
struct D3DMATRIX {
  // Two views of the same 16 floats: _41 is m[3][0]. With row vectors the translation sits in the
  // last row, _41 to _43.
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DVECTOR {
  float x, y, z;
};

struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_DIRECTIONAL = 3 };

// A directional light uses the colours and Direction, which points the way the light travels;
// position, range, attenuation and cone angles play no part.
struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Ambient;
  D3DVECTOR Position;
  D3DVECTOR Direction;
  float Range;
  float Falloff;
  float Attenuation0;
  float Attenuation1;
  float Attenuation2;
  float Theta;
  float Phi;
};

// ---- interfaces ----
struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so deleting through an interface pointer does not compile; objects end through
  // Release.
  virtual ~IUnknown() = default;
};

struct IDirect3DResource9 : IUnknown {
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // A null rect locks the whole surface. The pointer is valid only until UnlockRect, which must
  // come before the surface is used for drawing.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // The returned surface carries a reference that the caller has to release.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // Offset and size are in bytes; a size of zero locks the whole buffer.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexShader9 : IUnknown {};
struct IDirect3DPixelShader9 : IUnknown {};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT TestCooperativeLevel() = 0;
  // Fails while default-pool resources are still alive, and on success puts device states back to
  // their defaults, so both have to be set up again.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

  // This and the two other getters below add a reference to the surface they return. A forgotten
  // Release keeps the surface alive and makes a later Reset fail.
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) = 0;
  // Setting target 0 also resets the viewport to the full size of the new target, so a custom
  // viewport has to be set afterwards.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;

  // Zero levels asks for the full mip chain down to 1 x 1, which is 9 levels for 256 x 256.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                     HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** out, HANDLE* shared) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            DWORD quality, BOOL discard, IDirect3DSurface9** out,
                                            HANDLE* shared) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** out, HANDLE* shared) = 0;

  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  virtual HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of zero with null rects clears the whole viewport, not necessarily the whole target.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;

  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD* value) = 0;

  virtual HRESULT SetFVF(DWORD fvf) = 0;
  // The stride is in bytes and has to match the vertex layout given to SetFVF.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // The base vertex is added to every index read: index 3 with base 100 fetches vertex 103.
  // minIndex and numVertices describe the range before that addition.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) = 0;

  // No length is passed, because the token stream carries its own end marker.
  virtual HRESULT CreateVertexShader(const DWORD* tokens, IDirect3DVertexShader9** out) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* tokens, IDirect3DPixelShader9** out) = 0;
  // Null switches back to the fixed-function pipeline.
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // Start and count are in registers of four floats, so a count of 2 reads 8 floats from data.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) = 0;
  // The answer is the result code itself: D3D_OK means the format can be used that way.
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resource, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
  virtual HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                              D3DFORMAT target) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) = 0;
};

// The Direct3D object; nullptr when no graphics is available.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

namespace lark_d3d9 {
// Replaces the factory behind Direct3DCreate9 (tests install the fake); nullptr restores the OpenGL one.
using FactoryFn = IDirect3D9* (*)(UINT sdkVersion);
// Returns the factory it replaces, or nullptr if the OpenGL one was in use; passing that value
// back restores the former state.
FactoryFn SetFactory(FactoryFn factory);
}  // namespace lark_d3d9
