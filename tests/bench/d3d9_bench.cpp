// Draw calls per second through the Direct3D 9 layer against the same frames issued as raw OpenGL calls:
// a small textured mesh drawn 256 times per frame with a texture, blend and world-matrix change between
// draws. Both loops do the same work per draw (bind a texture, switch blending, load the 4 x 4 world matrix,
// draw), so the layer's run reports its own overhead as raw rate / layer rate ("raw_over_layer").
#include <benchmark/benchmark.h>

// Has to stand before glcorearb.h, which otherwise declares only the function pointer types and
// not the gl functions called below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "compat/d3d9/d3d9.hpp"
#include "tests/support/d3d9_params.hpp"

namespace {

constexpr int kDrawsPerFrame = 256;
constexpr int kGrid = 8;  // 8 x 8 cells, 128 triangles
constexpr UINT kSize = 256;

// 24 bytes: position at 0, colour at 12, texture coordinates at 16. The attribute offsets in RawGl
// and the FVF code in Layer both describe this layout, so a change here must be made in all three
// places.
struct Vertex {
  float x, y, z;
  DWORD color;
  float u, v;
};

// Gives both renderers the same mesh: 9 x 9 = 81 vertices from -0.5 to 0.5 and 64 cells of 6
// indices, 384 in all. The first cell yields 0, 1, 9 and 1, 10, 9.
void BuildMesh(std::vector<Vertex>& vertices, std::vector<WORD>& indices) {
  for (int y = 0; y <= kGrid; y++)
    for (int x = 0; x <= kGrid; x++)
      vertices.push_back({float(x) / kGrid - 0.5f, float(y) / kGrid - 0.5f, 0.5f, 0xFFFFFFFF, float(x) / kGrid,
                          float(y) / kGrid});
  for (int y = 0; y < kGrid; y++)
    for (int x = 0; x < kGrid; x++) {
      WORD a = WORD(y * (kGrid + 1) + x);
      for (WORD i : {a, WORD(a + 1), WORD(a + kGrid + 1), WORD(a + 1), WORD(a + kGrid + 2), WORD(a + kGrid + 1)})
        indices.push_back(i);
    }
}

// Spreads the draws over a 16 x 16 grid with a step of 0.125 in clip space. Draw 17 is column 1,
// row 1, and lands at -0.775, -0.775; the last column is at 0.975. A mesh is 0.0625 wide, which is
// 8 of the 256 pixels.
void WorldFor(int i, float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = 0.0625f;  // small on screen: the cost is in the calls, not the fill
  m[10] = m[15] = 1.0f;
  m[12] = float(i % 16) / 8.0f - 0.9f;
  m[13] = float(i / 16 % 16) / 8.0f - 0.9f;
}

// Draws per second of the latest BM_RawGl run, read by BM_D3D9Layer. It stays 0 when the raw
// benchmark was filtered out or skipped, and then no ratio is reported.
double g_rawRate = 0.0;

// The GL driver (llvmpipe) frees and allocates large blocks as it draws. With glibc's default trim
// threshold the top of the heap goes back to the system each time and is faulted in again, in one loop and
// not in the other, which would measure the allocator instead of the layer: both loops keep the heap.
const bool g_heapKept = mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;

// ---- raw OpenGL ----

struct RawGl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, color = 0, tex[2] = {};
  GLint world = -1;  // the world matrix, rows as D3D stores them (GL reads them as columns)
  bool ok = false;

  // A failed window or context returns early with ok still false; the destructor then frees only
  // what was made.
  RawGl() {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The version and profile attributes must be set before the window is created, as SDL uses
    // them for the window and its context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow("raw", 0, 0, int(kSize), int(kSize), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    context = SDL_GL_CreateContext(window);
    if (!context) return;
    const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=2) in vec4 c; layout(location=4) in vec2 t;\n"
        "uniform mat4 uWorld; out vec4 vc; out vec2 vt;\n"
        "void main() { gl_Position = uWorld * vec4(p, 1.0); vc = c; vt = t; }\n";
    const char* fs =
        "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;\n"
        "void main() { o = texture(s, vt) * vc; }\n";
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    world = glGetUniformLocation(program, "uWorld");
    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
    BuildMesh(vertices, indices);
    glGenVertexArrays(1, &vao);
    // Bound before the buffers because the vertex array records the element buffer binding and the
    // attribute pointers; Frame then needs no further vertex setup.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(2);
    // GL_BGRA as the size reads the D3D colour, whose bytes lie in memory as B, G, R, A, and is
    // only allowed with normalized unsigned data. Offset 12 skips the three position floats.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glGenTextures(2, tex);
    for (int i = 0; i < 2; i++) {
      // The second texture has alpha 0x80, so the odd draws, which blend, really mix with what is
      // below them.
      std::vector<DWORD> texels(64 * 64, i ? 0x80FF8040 : 0xFF40C0FF);
      glBindTexture(GL_TEXTURE_2D, tex[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
      // The default minifying filter expects mip levels, and this texture has just one; without
      // this it would be incomplete and not sample properly.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    // Stays bound from here on, so all frames go to the 256 x 256 texture and not to the hidden
    // window.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glViewport(0, 0, kSize, kSize);
    glUseProgram(program);
    ok = true;
  }
  // The GL objects are not deleted one by one: they belong to this context, which shares with no
  // other, and go with it. The context is deleted before its window.
  ~RawGl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    // Texture and blending alternate, so each draw changes both. As the count is even, a frame
    // ends on the odd state and the first draw of the next one is a change too.
    for (int i = 0; i < kDrawsPerFrame; i++) {
      glBindTexture(GL_TEXTURE_2D, tex[i & 1]);
      if (i & 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      float m[16];
      WorldFor(i, m);
      // No transpose: rows stored for D3D's row vectors, read as columns, give the matrix that
      // GL's column vectors need, with the translation in elements 12 and 13.
      glUniformMatrix4fv(world, 1, GL_FALSE, m);
      glDrawElements(GL_TRIANGLES, kGrid * kGrid * 6, GL_UNSIGNED_SHORT, nullptr);
    }
    DWORD pixel;
    // Reading one pixel back makes the CPU wait until the draws are finished; otherwise a frame
    // would time little more than the queueing of its commands.
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
  }
};

// ---- through the layer ----

struct Layer {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DTexture9* tex[2] = {};
  IDirect3DSurface9* back = nullptr;
  bool ok = false;
  UINT vertexCount = 0;

  // Sets up the same mesh, textures and states as RawGl. As there, an early return leaves ok false
  // and the unset pointers null for the destructor to skip.
  Layer() {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return;
    D3DPRESENT_PARAMETERS p = lark_test::WindowedParams(kSize, kSize);
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev))) return;
    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
    BuildMesh(vertices, indices);
    vertexCount = UINT(vertices.size());
    void* data = nullptr;
    dev->CreateVertexBuffer(UINT(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
    // Offset 0 and size 0 lock the whole buffer.
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    vb->Unlock();
    dev->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    for (int i = 0; i < 2; i++) {
      dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[i], nullptr);
      D3DLOCKED_RECT lr;
      tex[i]->LockRect(0, &lr, nullptr, 0);
      // Rows are addressed in bytes through Pitch, which may be larger than 64 * 4.
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
          static_cast<DWORD*>(static_cast<void*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch))[x] =
              i ? 0x80FF8040 : 0xFF40C0FF;
      tex[i]->UnlockRect(0);
    }
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Lighting is on by default in Direct3D 9 and would replace the vertex colours, which the raw
    // shader uses as they are.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Direct3D culls counterclockwise triangles by default while GL culls none, so this keeps the
    // two loops drawing the same triangles.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetIndices(ib);
    // The blend factors are set once and persist; Frame only switches blending on and off.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ok = true;
  }
  // Resources go first, then the device, then the object that created it.
  ~Layer() {
    for (auto* t : tex)
      if (t) t->Release();
    if (back) back->Release();
    if (vb) vb->Release();
    if (ib) ib->Release();
    if (dev) dev->Release();
    if (d3d) d3d->Release();
  }
  // The counterpart of RawGl::Frame with the same order of changes per draw. Nothing is presented,
  // just as the raw loop swaps no buffers.
  void Frame() {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev->BeginScene();
    for (int i = 0; i < kDrawsPerFrame; i++) {
      dev->SetTexture(0, tex[i & 1]);
      dev->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
      D3DMATRIX m;
      WorldFor(i, &m.m[0][0]);
      dev->SetTransform(D3DTS_WORLD, &m);
      // Takes a count of triangles, 8 * 8 * 2 = 128, where glDrawElements takes the 384 indices of
      // the same mesh.
      dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, kGrid * kGrid * 2);
    }
    dev->EndScene();
    RECT one{0, 0, 1, 1};
    D3DLOCKED_RECT lr;
    // Locking one pixel for reading plays the part of glReadPixels in the raw loop, so both frames
    // end with a readback.
    back->LockRect(&lr, &one, D3DLOCK_READONLY);
    back->UnlockRect();
  }
};

// Works with any type that has Frame() and issues kDrawsPerFrame draws in it. The rate is also
// worked out here with its own clock, because the library resolves its rate counter only after the
// function returns: 100 frames in 0.5 s give 25600 / 0.5 = 51200.
template <class Renderer>
double Run(benchmark::State& state, Renderer& r) {
  auto start = std::chrono::steady_clock::now();
  int64_t draws = 0;
  for (auto _ : state) {
    r.Frame();
    draws += kDrawsPerFrame;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["draws_per_s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
  return seconds > 0 ? double(draws) / seconds : 0.0;
}

void BM_RawGl(benchmark::State& state) {
  if (!g_heapKept) state.SkipWithError("heap trimming could not be turned off");
  RawGl gl;
  if (!gl.ok) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  g_rawRate = Run(state, gl);
}
// Registered ahead of BM_D3D9Layer, as benchmarks run in that order by default and the layer's run
// needs g_rawRate.
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_D3D9Layer(benchmark::State& state) {
  Layer layer;
  if (!layer.ok) {
    state.SkipWithError("no Direct3D device");
    return;
  }
  double rate = Run(state, layer);
  // With 200000 raw draws per second and 100000 through the layer this is 2: a draw through the
  // layer takes twice as long.
  if (g_rawRate > 0 && rate > 0) state.counters["raw_over_layer"] = g_rawRate / rate;
}
BENCHMARK(BM_D3D9Layer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
