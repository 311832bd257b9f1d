// Fixed-function emulation on the OpenGL device: texture stage combine operations, alpha test, blending,
// fog, lighting, texture addressing and coordinate transforms, against values worked out from D3D9's rules.
#include "tests/compat/d3d9_gl_support.hpp"

using d3d9_test::GlDeviceTest;
using d3d9_test::Near;

namespace {

// Draws small shapes through the Direct3D 9 interface, reads a pixel back and compares it with a
// colour worked out by hand. Tests on GlDeviceTest draw quads given in screen coordinates, while
// TransformedTest adds a projection for the cases that need camera space, normals or lighting.
// Colours are written as alpha, red, green, blue from the top byte down. Tests change one group of
// states at a time and step through a table of cases, so a state set by one case stays for the
// next unless it is set again.
constexpr DWORD kTexel = 0x804080C0;    // a .502, r .251, g .502, b .753
constexpr DWORD kDiffuse = 0x40804020;  // a .251, r .502, g .251, b .125

// One row of the combine table: an operation with its arguments for colour and for alpha, and the
// pixel that should come out.
struct StageCase {
  const char* name;
  DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  DWORD arg0;  // COLORARG0 and ALPHAARG0
  DWORD expected;
};

TEST_F(GlDeviceTest, CombineOperationsOnKnownTexelAndDiffuse) {
  const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_COMPLEMENT, A = D3DTA_ALPHAREPLICATE;
  // Channels are worked out as fractions and clamped to 0..1. Modulate in blue is .753 x .125 =
  // .094, or 0x18; subtract in red is .251 - .502, which clamps to 0. The lerp row takes the
  // texture's alpha as its third argument, so it must equal blendtexturealpha. The dotproduct3 row
  // selects the texture's alpha, 0x80, yet expects 0x62 in all four channels, because the dot
  // product also replaces alpha.
  const StageCase cases[] = {
      {"selectarg1", D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D, D, 0x804080C0},
      {"selectarg2", D3DTOP_SELECTARG2, T, D, D3DTOP_SELECTARG2, T, D, D, 0x40804020},
      {"modulate", D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D, D, 0x20202018},
      {"modulate2x", D3DTOP_MODULATE2X, T, D, D3DTOP_MODULATE, T, D, D, 0x20404030},
      {"modulate4x", D3DTOP_MODULATE4X, T, D, D3DTOP_MODULATE, T, D, D, 0x20808060},
      {"add", D3DTOP_ADD, T, D, D3DTOP_ADD, T, D, D, 0xC0C0C0E0},
      {"addsigned", D3DTOP_ADDSIGNED, T, D, D3DTOP_ADDSIGNED, T, D, D, 0x41414160},
      {"addsigned2x", D3DTOP_ADDSIGNED2X, T, D, D3DTOP_ADDSIGNED2X, T, D, D, 0x818181C1},
      {"subtract", D3DTOP_SUBTRACT, T, D, D3DTOP_SUBTRACT, T, D, D, 0x400040A0},
      {"addsmooth", D3DTOP_ADDSMOOTH, T, D, D3DTOP_ADDSMOOTH, T, D, D, 0xA0A0A0C8},
      {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA, T, D, D3DTOP_BLENDDIFFUSEALPHA, T, D, D, 0x50705048},
      {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA, T, D, D3DTOP_BLENDTEXTUREALPHA, T, D, D, 0x60606070},
      {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA, T, D, D3DTOP_BLENDCURRENTALPHA, T, D, D, 0x50705048},
      {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR, T, D, D3DTOP_SELECTARG1, T, D, D, 0x8080A0D0},
      {"dotproduct3", D3DTOP_DOTPRODUCT3, T, D | C, D3DTOP_SELECTARG1, T, D, D, 0x62626262},
      {"lerp", D3DTOP_LERP, T, D, D3DTOP_LERP, T, D, T | A, 0x60606070},
      {"complement", D3DTOP_SELECTARG1, T | C, D, D3DTOP_SELECTARG1, T | C, D, D, 0x7FBF7F3F},
      {"alphareplicate", D3DTOP_SELECTARG1, T | A, D, D3DTOP_SELECTARG1, T | A, D, D, 0x80808080},
  };
  IDirect3DTexture9* tex = Texture(1, 1, {kTexel});
  dev->SetTexture(0, tex);
  for (const StageCase& c : cases) {
    // Both operations and all six arguments are set for each case, so no row depends on the one
    // before it.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG0, c.arg0);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(0.0f, 0.0f, 8.0f, 8.0f, kDiffuse);
    EXPECT_TRUE(Near(Pixel(4, 4), c.expected, 2)) << c.name << ": " << std::hex << Pixel(4, 4);
  }
  // Two stages: CURRENT carries stage 0's result; a disabled stage 1 ends the chain.
  dev->SetTexture(1, tex);
  // The last case left ARG1 on the replicated alpha, so both ARG1 values have to go back to the
  // plain texture.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, T);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, T);
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  // Stage 1 would by default read coordinate set 1, so it is pointed at set 0, the one stage 0
  // uses.
  dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  Quad(0.0f, 0.0f, 8.0f, 8.0f, kDiffuse);
  // The texel multiplied by itself: alpha .502 x .502 = .252, or 0x40, and blue .753 x .753 =
  // .567, or 0x91.
  EXPECT_TRUE(Near(Pixel(4, 4), 0x40104091, 2)) << std::hex << Pixel(4, 4);
  // Only the colour operation is disabled. The stage's alpha operation still says modulate, yet
  // the expected alpha is the texel's own 0x80, so disabling colour ends the stage for alpha too.
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Quad(0.0f, 0.0f, 8.0f, 8.0f, kDiffuse);
  EXPECT_TRUE(Near(Pixel(4, 4), kTexel, 2)) << std::hex << Pixel(4, 4);
  dev->SetTexture(0, nullptr);
  dev->SetTexture(1, nullptr);
  tex->Release();
}

TEST_F(GlDeviceTest, AlphaTestComparesTheEightBitAlphaWithTheReference) {
  // The alphas sit at the reference 0x80 or one step beside it, so a comparison off by one or done
  // with the wrong strictness changes a result.
  struct Case {
    DWORD func, alpha;
    bool drawn;
  } cases[] = {{D3DCMP_GREATER, 0x80, false}, {D3DCMP_GREATER, 0x81, true}, {D3DCMP_GREATEREQUAL, 0x80, true},
               {D3DCMP_LESS, 0x7F, true},     {D3DCMP_LESS, 0x80, false},   {D3DCMP_EQUAL, 0x80, true},
               {D3DCMP_NOTEQUAL, 0x80, false}, {D3DCMP_NEVER, 0xFF, false},  {D3DCMP_ALWAYS, 0x00, true}};
  // ARG2 is left at its default, the current colour, which in stage 0 is the vertex diffuse; the
  // alpha tested is therefore the quad's own.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(0.0f, 0.0f, 8.0f, 8.0f, c.alpha << 24 | 0xFFFFFF);
    // The target was cleared to opaque black and the quad is white, so any other value means the
    // quad was drawn, even with alpha 0.
    EXPECT_EQ(Pixel(4, 4) != 0xFF000000, c.drawn) << "func " << c.func << " alpha " << c.alpha;
  }
}

TEST_F(GlDeviceTest, BlendModesSeparateAlphaFactorAndWriteMask) {
  // The source is 0x80FF0000 over 0xFF204080. For plain alpha blending, red is .502 x 1 + .498 x
  // .125 = .564, or 0x90, and alpha goes through the same factors: .502 x .502 + .498 = .75, or
  // 0xC0. With separate alpha, the factors zero and one keep the target's 0xFF instead. Reverse
  // subtract is target minus source, so red clamps to 0.
  struct Case {
    const char* name;
    DWORD src, dst, op, separate, srcA, dstA, opA, factor, writeMask, expected;
  } cases[] = {
      {"alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0, 0, 0, 0, 0, 0xF, 0xC0902040},
      {"additive", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0, 0, 0, 0, 0, 0xF, 0xFFFF4080},
      {"revsubtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0, 0, 0, 0, 0, 0xF, 0x7F004080},
      {"multiply", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0, 0, 0, 0, 0, 0xF, 0x80200000},
      {"max", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0, 0, 0, 0, 0, 0xF, 0xFFFF4080},
      {"blendfactor", D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLENDOP_ADD, 0, 0, 0, 0, 0x40404040, 0xF,
       0xDF583060},
      {"separate alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 1, D3DBLEND_ZERO, D3DBLEND_ONE,
       D3DBLENDOP_ADD, 0, 0xF, 0xFF902040},
      {"red only", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0, 0, 0, 0, 0, D3DCOLORWRITEENABLE_RED, 0xFFFF4080},
  };
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
    dev->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
    dev->SetRenderState(D3DRS_BLENDOP, c.op);
    dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
    // Rows without separate alpha hold 0 in these columns, which is not a valid blend factor or
    // operation, so they are not passed on.
    if (c.separate) {
      dev->SetRenderState(D3DRS_SRCBLENDALPHA, c.srcA);
      dev->SetRenderState(D3DRS_DESTBLENDALPHA, c.dstA);
      dev->SetRenderState(D3DRS_BLENDOPALPHA, c.opA);
    }
    dev->SetRenderState(D3DRS_BLENDFACTOR, c.factor);
    // With just red enabled, the other three channels must keep the cleared values 0xFF, 0x40 and
    // 0x80.
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, c.writeMask);
    Quad(0.0f, 0.0f, 8.0f, 8.0f, 0x80FF0000);
    EXPECT_TRUE(Near(Pixel(4, 4), c.expected, 2)) << c.name << ": " << std::hex << Pixel(4, 4);
  }
}

// Transformed geometry in front of the camera (identity view, D3D perspective 1..11).
class TransformedTest : public GlDeviceTest {
 protected:
  // The field order has to follow the vertex format used in Square: position, normal, then diffuse
  // colour.
  struct V {
    float x, y, z, nx, ny, nz;
    DWORD c;
  };
  void SetUp() override {
    GlDeviceTest::SetUp();
    // With row vectors this gives w = z and depth (1.1 z - 1.1) / z, which is 0 at z = 1 and 1 at
    // z = 11. The x and y scale is 1, so a point at x = z lands on the right edge.
    D3DMATRIX proj{};
    proj._11 = proj._22 = 1.0f;
    proj._33 = 11.0f / 10.0f;
    proj._34 = 1.0f;
    proj._43 = -11.0f / 10.0f;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // Passes the vertex or lit colour straight through; a test that wants the texture has to
    // select ARG1 itself.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  }
  // A screen-filling square at camera depth z with one normal.
  void Square(float z, DWORD color, float nx = 0.0f, float ny = 0.0f, float nz = -1.0f) {
    // Corners at plus and minus z become plus and minus 1 after the divide by w, so the square
    // fills the view at any depth between the planes. Both triangles run clockwise on screen,
    // which the default culling keeps.
    V q[6] = {{-z, z, z, nx, ny, nz, color}, {z, z, z, nx, ny, nz, color},   {-z, -z, z, nx, ny, nz, color},
              {z, z, z, nx, ny, nz, color},  {z, -z, z, nx, ny, nz, color}, {-z, -z, z, nx, ny, nz, color}};
    Draw(q, 6, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, sizeof(V), D3DPT_TRIANGLELIST);
  }
};

TEST_F(TransformedTest, LinearVertexFogAtItsStartMiddleAndEnd) {
  float start = 2.0f, end = 10.0f;
  dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
  DWORD s, e;
  // The render state takes a DWORD, so the float's bits are copied; a plain conversion would pass
  // the integer 2 instead of the bits of 2.0f.
  std::memcpy(&s, &start, 4);
  std::memcpy(&e, &end, 4);
  dev->SetRenderState(D3DRS_FOGSTART, s);
  dev->SetRenderState(D3DRS_FOGEND, e);
  // The share of the object's own colour is (10 - z) / 8. At z = 6 it is one half, and magenta
  // mixed with green gives grey 0x808080; at z = 1.5 it would be 1.06 and is clamped to 1. Alpha
  // stays at 0xFF throughout.
  struct Case {
    float z;
    DWORD expected;
  } cases[] = {{2.0f, 0xFFFF00FF}, {6.0f, 0xFF808080}, {10.0f, 0xFF00FF00}, {1.5f, 0xFFFF00FF}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Square(c.z, 0xFFFF00FF);
    EXPECT_TRUE(Near(Pixel(32, 32), c.expected, 2)) << "z " << c.z << ": " << std::hex << Pixel(32, 32);
  }
  // At z = 10 the fog would hide the object completely, so seeing its colour unchanged proves that
  // the switch works.
  dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
  Square(10.0f, 0xFFFF00FF);
  EXPECT_EQ(Pixel(32, 32), 0xFFFF00FFu);
}

TEST_F(TransformedTest, DirectionalLightOnKnownNormals) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};  // shining into the screen
  dev->SetLight(0, &light);
  dev->LightEnable(0, TRUE);
  D3DMATERIAL9 m{};
  // White material, so the results show the light's and the ambient colour directly.
  m.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  m.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  dev->SetMaterial(&m);
  dev->SetRenderState(D3DRS_LIGHTING, TRUE);
  // The vertices are green, and no expected value in the table is; taking diffuse from the vertex
  // by mistake would show at once.
  dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  // The brightness is the normal's dot product with the direction towards the light, (0, 0, -1).
  // At 60 degrees it is .5, so 1, .5, .25 becomes 0x80, 0x40, 0x20, and ambient 0x20 on top gives
  // 0xA0, 0x60, 0x40. A normal facing away is clamped to 0 and leaves ambient only.
  struct Case {
    float nx, ny, nz;
    DWORD ambient, expected;
  } cases[] = {
      {0.0f, 0.0f, -1.0f, 0, 0xFFFF8040},            // facing the light
      {0.0f, 0.8660254f, -0.5f, 0, 0xFF804020},      // at 60 degrees
      {0.0f, 0.0f, 1.0f, 0, 0xFF000000},             // facing away
      {0.0f, 0.0f, 1.0f, 0xFF202020, 0xFF202020},    // ambient only, from the material
      {0.0f, 0.8660254f, -0.5f, 0xFF202020, 0xFFA06040},
  };
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_AMBIENT, c.ambient);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Square(4.0f, 0xFF00FF00, c.nx, c.ny, c.nz);
    EXPECT_TRUE(Near(Pixel(32, 32), c.expected, 2)) << c.ny << ": " << std::hex << Pixel(32, 32);
  }
  // Specular per vertex with the local viewer: at the square's corners (4, 4, 4) the half vector makes
  // N.H = 0.888, so 0.25 x 0.888^8 = 0.097 is added.
  light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  dev->SetLight(0, &light);
  m.Specular = {0.25f, 0.25f, 0.25f, 1.0f};
  m.Power = 8.0f;
  dev->SetMaterial(&m);
  dev->SetRenderState(D3DRS_AMBIENT, 0);
  dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  // All four corners are equally far off the axis, so they get the same highlight and the centre
  // pixel shows it unchanged. It adds about 0x18: green goes from 0x80 to 0x98 and blue from 0x40
  // to 0x58, while red is already full.
  Square(4.0f, 0xFF00FF00, 0.0f, 0.0f, -1.0f);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFF9858, 2)) << std::hex << Pixel(32, 32);
  dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  // Diffuse from the vertex colour (COLOR1).
  dev->SetRenderState(D3DRS_AMBIENT, 0);
  dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  Square(4.0f, 0xFF00FF00, 0.0f, 0.0f, -1.0f);
  // The vertex green times the light's green of .5 gives 0x80; its red and blue are 0, so the
  // light adds nothing there.
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF008000, 2)) << std::hex << Pixel(32, 32);
  // Lighting off: the vertex colour as it is.
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  Square(4.0f, 0xFF123456);
  EXPECT_EQ(Pixel(32, 32), 0xFF123456u);
}

TEST_F(GlDeviceTest, TextureAddressingModes) {
  const DWORD R = 0xFFFF0000, B = 0xFF0000FF;
  IDirect3DTexture9* tex = Texture(2, 1, {R, B});
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Texel 0 covers u from 0 to .5 and texel 1 the rest. The first pixel at u = -.75 wraps to .25,
  // which is red, but mirrors to .75, which is blue. At u = 1.75 mirror folds back to .25 and
  // gives red, while mirror once has already clamped and stays blue.
  struct Case {
    DWORD mode;
    DWORD expected[8];
  } cases[] = {
      {D3DTADDRESS_WRAP, {R, B, R, B, R, B, R, B}},
      {D3DTADDRESS_MIRROR, {B, R, R, B, B, R, R, B}},
      {D3DTADDRESS_CLAMP, {R, R, R, B, B, B, B, B}},
      {D3DTADDRESS_MIRRORONCE, {B, R, R, B, B, B, B, B}},
  };
  for (const Case& c : cases) {
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Eight pixels across u = -1 .. 3: pixel centres at u = -0.75, -0.25, 0.25 ...
    Quad(-0.5f, -0.5f, 7.5f, 1.5f, 0xFFFFFFFF, 0.5f, -1.0f, 0.0f, 3.0f, 1.0f);
    for (int x = 0; x < 8; x++) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "mode " << c.mode << " pixel " << x;
  }
  // Linear filtering halfway between the two texels.
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  // One pixel with u fixed at .5, midway between the texel centres at .25 and .75, so red and blue
  // mix equally.
  Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f);
  EXPECT_TRUE(Near(Pixel(0, 0), 0xFF800080, 2)) << std::hex << Pixel(0, 0);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

// WRAP0 makes u take the short way across the seam: 0.8 .. 0.2 runs through 1.0, not through 0.5.
TEST_F(GlDeviceTest, CylindricalWrappingCrossesTheSeam) {
  const DWORD R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;
  IDirect3DTexture9* tex = Texture(4, 1, {R, G, B, W});
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Without wrapping, u falls from .7625 at the first pixel to .2375 at the last and crosses all
  // four texels. With it, u climbs from .825 to 1.175: four pixels in the last texel, then four in
  // the first. The third case wraps only v, so u must behave as if wrapping were off.
  struct Case {
    DWORD wrap;
    DWORD expected[8];
  } cases[] = {{0, {W, B, B, B, G, G, G, R}},
               {D3DWRAPCOORD_0, {W, W, W, W, R, R, R, R}},
               {D3DWRAPCOORD_1, {W, B, B, B, G, G, G, R}}};
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_WRAP0, c.wrap);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(-0.5f, -0.5f, 7.5f, 1.5f, 0xFFFFFFFF, 0.5f, 0.8f, 0.0f, 0.2f, 1.0f);
    for (int x = 0; x < 8; x++) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "wrap " << c.wrap << " x " << x;
  }
  // Lines are drawn without it.
  dev->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0);
  d3d9_test::RhwVertex line[2] = {{-0.5f, 4, 0.5f, 1, 0xFFFFFFFF, 0.8f, 0}, {7.5f, 4, 0.5f, 1, 0xFFFFFFFF, 0.2f, 0}};
  Draw(line, 2, d3d9_test::kRhwFvf, sizeof line[0], D3DPT_LINELIST);
  // Here u is about .69, the blue texel; a wrapped line would be at about .88 and show white.
  EXPECT_EQ(Pixel(1, 4), B);
  dev->SetRenderState(D3DRS_WRAP0, 0);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

// Texture matrices act on (u, v, 1, 0): a 2D translation sits in the third row; camera-space generation
// feeds (x, y, z, 1).
TEST_F(TransformedTest, TextureTransformsAndCameraSpaceCoordinates) {
  const DWORD R = 0xFFFF0000, B = 0xFF0000FF;
  IDirect3DTexture9* tex = Texture(2, 1, {R, B});
  dev->SetTexture(0, tex);
  // Replaces the choice made in SetUp, since these vertices carry no colour and the texture is
  // what is tested.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  struct VT {
    float x, y, z;
    float u, v;
  };
  // Every vertex has u = .25, so the plain draw is red all over and a change of colour can come
  // only from the matrix or the generated coordinates.
  VT q[6] = {{-4, 4, 4, 0.25f, 0}, {4, 4, 4, 0.25f, 0}, {-4, -4, 4, 0.25f, 0},
             {4, 4, 4, 0.25f, 0},  {4, -4, 4, 0.25f, 0}, {-4, -4, 4, 0.25f, 0}};
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(VT), D3DPT_TRIANGLELIST);
  EXPECT_EQ(Pixel(32, 32), R);
  D3DMATRIX shift{};
  shift._11 = shift._22 = shift._33 = shift._44 = 1.0f;
  // The third input is 1, so this adds .5 to u and moves it from .25 to .75, into the blue texel.
  // The same value in the fourth row would be multiplied by 0.
  shift._31 = 0.5f;
  dev->SetTransform(D3DTS_TEXTURE0, &shift);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(VT), D3DPT_TRIANGLELIST);
  EXPECT_EQ(Pixel(32, 32), B);
  // Camera-space position, x scaled into 0..1 across the square: left half red, right half blue.
  D3DMATRIX m{};
  // Now the fourth input is 1, so the offset moves to the fourth row: u = x / 8 + .5 runs from 0
  // at x = -4 to 1 at x = 4. The two count flag set above is still in force.
  m._11 = 0.125f;
  m._41 = 0.5f;
  m._44 = 1.0f;
  dev->SetTransform(D3DTS_TEXTURE0, &m);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(VT), D3DPT_TRIANGLELIST);
  EXPECT_EQ(Pixel(8, 32), R);
  EXPECT_EQ(Pixel(56, 32), B);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace
