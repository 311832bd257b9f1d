/*
 * Paints short synthetic clips, a coloured bar over a flat background with a two-note tone, and
 * encodes them as Ogg files. Videos takes each name through GenIntroClip, which makes frames and
 * samples, and GenEncodeVideo, which compresses them. Picture and sound are encoded separately
 * into whole Ogg pages, and only then interleaved: header pages first, data pages by playback
 * time. Encoding failures travel as an empty vector until Videos turns them into a DataError.
 */
#include "tools/gen_video.hpp"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>

#include "tools/dataset.hpp"
#include "tools/gen_sound.hpp"

namespace {

struct TimedPage {
  double time;  // playback time at the end of the page
  std::vector<uint8_t> bytes;
};

// Copies header and body out, because an ogg_page only points into libogg's own buffers, which
// later calls on the same stream or sync state may reuse.
std::vector<uint8_t> PageBytes(const ogg_page& page) {
  std::vector<uint8_t> out(page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
  return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

// Lets libogg's sync layer find the page borders. The loop ends at the first result other than 1,
// so an incomplete page at the end is left out. Each page adds one granule position, so both lists
// share their indexes.
std::vector<std::vector<uint8_t>> GenOggPages(const std::vector<uint8_t>& image, std::vector<int64_t>* granules) {
  std::vector<std::vector<uint8_t>> pages;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The buffer belongs to the sync state; ogg_sync_wrote must report the copied bytes before any
  // page can be taken out.
  char* buffer = ogg_sync_buffer(&sync, long(image.size()));
  std::copy(image.begin(), image.end(), buffer);
  ogg_sync_wrote(&sync, long(image.size()));
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    pages.push_back(PageBytes(page));
    if (granules) granules->push_back(ogg_page_granulepos(&page));
  }
  ogg_sync_clear(&sync);
  return pages;
}

GenYuvFrame GenFlatFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  // A quarter of the luma size holds only for even sizes. 64 x 48 gives 3072 luma bytes and 768
  // per chroma plane, 4608 in all.
  const size_t luma = size_t(width) * size_t(height), chroma = luma / 4;
  GenYuvFrame f(luma + 2 * chroma, y);
  std::fill(f.begin() + long(luma), f.begin() + long(luma + chroma), u);
  std::fill(f.begin() + long(luma + chroma), f.end(), v);
  return f;
}

std::vector<uint8_t> GenEncodeVideo(const GenVideoClip& clip) {
  // Odd sizes or offsets have no whole position in the half-size chroma planes, so they are
  // refused along with clips that have no frames.
  if (clip.width % 2 || clip.height % 2 || clip.picX % 2 || clip.picY % 2 || clip.width <= 0 || clip.height <= 0 ||
      clip.picX < 0 || clip.picY < 0 || clip.frames.empty())
    return {};
  // Theora codes frames in multiples of 16. A width of 64 at offset 0 stays 64; at offset 2 it
  // becomes 80.
  const int fw = (clip.width + clip.picX + 15) & ~15, fh = (clip.height + clip.picY + 15) & ~15;
  th_info info;
  th_info_init(&info);
  info.frame_width = ogg_uint32_t(fw);
  info.frame_height = ogg_uint32_t(fh);
  info.pic_width = ogg_uint32_t(clip.width);
  info.pic_height = ogg_uint32_t(clip.height);
  info.pic_x = ogg_uint32_t(clip.picX);
  info.pic_y = ogg_uint32_t(clip.picY);
  info.fps_numerator = ogg_uint32_t(clip.fpsNumerator);
  info.fps_denominator = ogg_uint32_t(clip.fpsDenominator);
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = TH_PF_420;
  info.target_bitrate = 0;
  info.quality = clip.quality;
  th_enc_ctx* enc = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!enc) return {};
  th_comment comment;
  th_comment_init(&comment);
  ogg_stream_state os;
  // The serial number must differ from the 0x7e1 given to the Vorbis stream, since players tell
  // the streams of one file apart by it.
  ogg_stream_init(&os, 0x7e0);
  ogg_packet op;
  ogg_page og;
  std::vector<std::vector<uint8_t>> theoraHeaders;  // BOS page, then the rest of the headers
  bool first = true;
  while (th_encode_flushheader(enc, &comment, &op) > 0) {
    ogg_stream_packetin(&os, &op);
    // The first header packet is flushed at once so that it gets a beginning-of-stream page of its
    // own, as Ogg requires; the remaining headers may share pages.
    if (first) {
      while (ogg_stream_flush(&os, &og)) theoraHeaders.push_back(PageBytes(og));
      first = false;
    }
  }
  while (ogg_stream_flush(&os, &og)) theoraHeaders.push_back(PageBytes(og));

  std::vector<TimedPage> data;
  const size_t luma = size_t(clip.width) * size_t(clip.height), chroma = luma / 4;
  bool ok = true;
  for (size_t i = 0; i < clip.frames.size() && ok; i++) {
    const GenYuvFrame& f = clip.frames[i];
    // One frame of the wrong size fails the whole clip.
    if (f.size() != luma + 2 * chroma) {
      ok = false;
      break;
    }
    // The coded frame: the picture at its offset, grey around it.
    std::vector<uint8_t> frame(size_t(fw) * size_t(fh) * 3 / 2, 128);
    uint8_t* fy = frame.data();
    uint8_t* fu = fy + size_t(fw) * size_t(fh);
    uint8_t* fv = fu + size_t(fw / 2) * size_t(fh / 2);
    for (int y = 0; y < clip.height; y++)
      std::copy_n(f.data() + size_t(y) * size_t(clip.width), clip.width, fy + size_t(clip.picY + y) * size_t(fw) + size_t(clip.picX));
    for (int y = 0; y < clip.height / 2; y++) {
      const size_t row = size_t(clip.picY / 2 + y) * size_t(fw / 2) + size_t(clip.picX / 2);
      std::copy_n(f.data() + luma + size_t(y) * size_t(clip.width / 2), clip.width / 2, fu + row);
      std::copy_n(f.data() + luma + chroma + size_t(y) * size_t(clip.width / 2), clip.width / 2, fv + row);
    }
    th_ycbcr_buffer planes;
    planes[0] = {fw, fh, fw, fy};
    planes[1] = {fw / 2, fh / 2, fw / 2, fu};
    planes[2] = {fw / 2, fh / 2, fw / 2, fv};
    if (th_encode_ycbcr_in(enc, planes) != 0) ok = false;
    // Tells the encoder that no frame follows, so that it marks the final packet as the end of the
    // stream.
    const int last = i + 1 == clip.frames.size() ? 1 : 0;
    // Flushing after each packet keeps one frame per page, which lets the sort below place sound
    // pages between single frames.
    while (ok && th_encode_packetout(enc, last, &op) > 0) {
      ogg_stream_packetin(&os, &op);
      while (ogg_stream_flush(&os, &og))
        data.push_back({double(i + 1) * clip.fpsDenominator / clip.fpsNumerator, PageBytes(og)});
    }
  }
  // Released before ok is tested, so that the failure path frees the encoder too.
  ogg_stream_clear(&os);
  th_comment_clear(&comment);
  th_encode_free(enc);
  if (!ok) return {};

  std::vector<uint8_t> out;
  Append(out, theoraHeaders.front());
  std::vector<std::vector<uint8_t>> vorbisPages;
  std::vector<int64_t> granules;
  if (!clip.pcm.empty()) {
    std::vector<uint8_t> vorbis = GenEncodeVorbis(clip.pcm, clip.channels, clip.rate, 0.0f, 0x7e1);
    vorbisPages = GenOggPages(vorbis, &granules);
    if (vorbisPages.size() < 2) return {};
    Append(out, vorbisPages[0]);  // both beginning-of-stream pages come first
  }
  // The remaining headers of both streams must precede all data. Vorbis page 1 is written here as
  // a header page; pages from 2 on are sorted as data.
  for (size_t i = 1; i < theoraHeaders.size(); i++) Append(out, theoraHeaders[i]);
  if (!vorbisPages.empty()) Append(out, vorbisPages[1]);
  for (size_t i = 2; i < vorbisPages.size(); i++)
    data.push_back({double(std::max<int64_t>(granules[i], 0)) / clip.rate, std::move(vorbisPages[i])});
  // The sort must be stable: pages of one stream with equal times keep their order, and video goes
  // before sound. At 25 frames a second, frame 24 ends at 1.0 s and so precedes a sound page
  // ending at sample 22050 of a 22050 Hz track.
  std::stable_sort(data.begin(), data.end(), [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
  for (const TimedPage& p : data) Append(out, p.bytes);
  return out;
}

// A name's place in this list selects its row in the colour and pitch tables of GenIntroClip, so a
// further name needs a further row in both.
const std::vector<std::string>& GenVideoNames() {
  static const std::vector<std::string> names = {"intro_quandrel_pc.ogg", "intro_kelvo_pc.ogg", "larkfell_en_pc.ogg",
                                                 "larkfell_de_pc.ogg"};
  return names;
}

// An unknown name returns the default clip without frames, which GenEncodeVideo answers with an
// empty result.
GenVideoClip GenIntroClip(const std::string& name) {
  const auto& names = GenVideoNames();
  const int index = int(std::find(names.begin(), names.end(), name) - names.begin());
  GenVideoClip clip;
  if (index >= int(names.size())) return clip;
  // Per clip: background chroma, bar chroma and the pitch of the tone.
  static const uint8_t kColours[4][4] = {{90, 170, 160, 90}, {160, 100, 110, 150}, {140, 120, 90, 170}, {120, 140, 170, 100}};
  static const float kPitch[4] = {220.0f, 261.6f, 329.6f, 293.7f};
  const uint8_t* c = kColours[index];
  const int frames = 50;  // two seconds
  const int w = clip.width, h = clip.height;
  for (int n = 0; n < frames; n++) {
    // Fade in and out over the first and last ten frames; a bright bar sweeps across.
    const int fade = std::min({n, frames - 1 - n, 10});
    // Background luma runs from 16 at fade 0 to 76 at fade 10, and the bar's from 60 to 240, so
    // both stay within a byte.
    GenYuvFrame f = GenFlatFrame(w, h, uint8_t(16 + fade * 6), c[0], c[1]);
    // Starts and ends outside the picture: at width 64, frame 0 gives -8, frame 25 gives 32 and
    // frame 49 gives 70. The column loop clips the bar to the visible part.
    const int barX = (n * (w + 16)) / frames - 8;
    uint8_t* y = f.data();
    uint8_t* u = f.data() + size_t(w) * size_t(h);
    uint8_t* v = u + size_t(w / 2) * size_t(h / 2);
    for (int row = 0; row < h; row++)
      for (int col = std::max(barX, 0); col < std::min(barX + 8, w); col++) {
        y[row * w + col] = uint8_t(60 + fade * 18);
        u[(row / 2) * (w / 2) + col / 2] = c[2];
        v[(row / 2) * (w / 2) + col / 2] = c[3];
      }
    clip.frames.push_back(std::move(f));
  }
  // 22050 * 50 / 25 gives 44100 samples, the same two seconds as the frames.
  const int samples = clip.rate * frames / clip.fpsNumerator;
  clip.pcm.resize(size_t(samples));
  for (int i = 0; i < samples; i++) {
    const float t = float(i) / float(clip.rate);
    // Ramps the volume up over the first quarter second and down over the last, so that the tone
    // does not start or stop with a click.
    const float env = std::min({1.0f, t * 4.0f, float(samples - i) / float(clip.rate) * 4.0f});
    // The sum stays within 1.5, so scaling by 8000 peaks at 12000 and fits 16 bits.
    const float s = std::sin(6.2831853f * kPitch[index] * t) + 0.5f * std::sin(6.2831853f * kPitch[index] * 1.5f * t);
    clip.pcm[size_t(i)] = int16_t(s * env * 8000.0f);
  }
  return clip;
}

namespace larkdata {

void Videos(DataSet& ds) {
  for (const auto& name : GenVideoNames()) {
    Bytes ogg = GenEncodeVideo(GenIntroClip(name));
    if (ogg.empty()) throw DataError("cannot encode " + name);
    ds.AddBeside(name, std::move(ogg));
  }
}

}  // namespace larkdata
