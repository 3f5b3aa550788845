/*
 * Turns the demo's global scene state into JSON text and writes it to a file. SceneStateJson takes
 * one JsonWriter through a fixed sequence of members; the helpers emit a key and then its value,
 * while the writer alone places commas and line breaks. The globals are read directly as the text
 * grows, so they must not change during the call.
 */
#include "launcher/state_dump.h"

#include "host/output_file.h"
#include "platform/video.h"
#include "scene/scene_state.h"

namespace {

constexpr int kLightMapBytes = 65536;

// Emits JSON the way the reference files lay it out: every array element and
// object member on a line of its own, ",\n" between them, nothing indented.
class JsonWriter {
 public:
  std::string text;

  void Open(char bracket) {
    // The bracket is itself an element of the enclosing container, so it is separated before the
    // depth and first_ change to those of the new one.
    Separate();
    text += bracket;
    ++depth_;
    first_ = true;
  }
  void Close(char bracket) {
    // An empty array or object stays on one line: "[]".
    --depth_;
    if (!first_) text += '\n';
    text += bracket;
    // The closed container was an element of its parent, so the parent is known not to be empty.
    // That is why one flag serves all depths without a stack.
    first_ = false;
  }
  void Key(const char* name) {
    Separate();
    text += '"';
    text += name;
    text += "\":";
    // The value must follow on the key's own line, so the next Separate only clears this flag.
    afterKey_ = true;
  }
  void Integer(long long value) {
    Separate();
    text += std::to_string(value);
  }
  void String(const char* value) {
    // Nothing is escaped here or in Key: the text must hold no quotes, backslashes or control
    // characters, which is true of Base64.
    Separate();
    text += '"';
    text += value;
    text += '"';
  }
  // Reals become quoted strings, not JSON numbers.
  void Real(Real6 value) { String(Real6Hex(value).c_str()); }

 private:
  // Starts a new element: a comma after the previous one, then a new line.
  void Separate() {
    // Open('['), Integer(1), Integer(2), Close(']') gives "[", "1,", "2" and "]" on four lines:
    // the comma is added only when a next element arrives, so none trails the last.
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ == 0) return;  // the outermost value starts the text
    if (!first_) text += ',';
    text += '\n';
    first_ = false;
  }

  int depth_ = 0;
  bool first_ = true;
  bool afterKey_ = false;
};

void WriteVec3s(JsonWriter& w, const char* name, const Vec3* vectors, int count) {
  w.Key(name);
  w.Open('[');
  for (int i = 0; i < count; ++i) {
    w.Open('[');
    w.Real(vectors[i].x);
    w.Real(vectors[i].y);
    w.Real(vectors[i].z);
    w.Close(']');
  }
  w.Close(']');
}

void WriteReals(JsonWriter& w, const char* name, const Real6* values, int count) {
  w.Key(name);
  w.Open('[');
  for (int i = 0; i < count; ++i) w.Real(values[i]);
  w.Close(']');
}

template <typename T>
void WriteIntegers(JsonWriter& w, const char* name, const T* values, int count) {
  w.Key(name);
  w.Open('[');
  for (int i = 0; i < count; ++i) w.Integer(values[i]);
  w.Close(']');
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact final length: each started group of three bytes gives four characters, so 65536 bytes
  // give 21846 * 4 = 87384.
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    // Three bytes make four six-bit digits; a short last group is padded with '='.
    const std::size_t n = size - i < 3 ? size - i : 3;
    // The two bytes 4D 61 make the group 4D6100, whose digits 19, 22 and 4 give "TWE", then one
    // '='. Bytes past the end are not read.
    std::uint32_t group = std::uint32_t(data[i]) << 16;
    if (n > 1) group |= std::uint32_t(data[i + 1]) << 8;
    if (n > 2) group |= data[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

void WriteLightMap(JsonWriter& w) {
  static const std::uint8_t kZeros[kLightMapBytes] = {};
  w.Key("LightMap");
  // While LightMap is null, zeros of the same size are written, so the member keeps its length.
  w.String(Base64(LightMap ? LightMap : kZeros, kLightMapBytes).c_str());
}

void WritePalette(JsonWriter& w) {
  const std::uint8_t* dac = ColourRegisters();
  w.Key("Palette");
  w.Open('[');
  for (int i = 0; i < 256; ++i) {
    w.Open('[');
    // Three consecutive bytes per colour: entry 2 is read from bytes 6 to 8.
    for (int c = 0; c < 3; ++c) w.Integer(dac[3 * i + c]);
    w.Close(']');
  }
  w.Close(']');
}

void WriteVertexFaces(JsonWriter& w) {
  w.Key("VertexFaces");
  w.Open('[');
  for (int v = 0; v < kVertexCount; ++v) {
    // Byte 0 counts the face numbers that follow; the bytes after them are never read.
    const int n = VertexFaces[v][0] < kVertexFacesRow ? VertexFaces[v][0] : kVertexFacesRow - 1;
    w.Open('[');
    // Up to and including n, because the count in byte 0 is written too: a row starting with 2
    // yields three integers. The cap on n keeps the index inside the row even if the count is too
    // large.
    for (int i = 0; i <= n; ++i) w.Integer(VertexFaces[v][i]);
    w.Close(']');
  }
  w.Close(']');
}

void WriteModelFaces(JsonWriter& w) {
  w.Key("ModelFaces");
  w.Open('[');
  for (const Face& face : ModelFaces) {
    w.Open('[');
    for (std::int16_t corner : face.corner) w.Integer(corner);
    w.Close(']');
  }
  w.Close(']');
}

void WriteScalar(JsonWriter& w, const char* name, long long value) {
  w.Key(name);
  w.Integer(value);
}

}  // namespace

std::string SceneStateJson(std::uint64_t frame) {
  JsonWriter w;
  // Avoids repeated growth; the light map alone takes 87384 characters.
  w.text.reserve(160 * 1024);
  w.Open('{');
  WriteScalar(w, "frame", static_cast<long long>(frame));
  WriteScalar(w, "FrameCount", FrameCount);
  WriteScalar(w, "AngleX", AngleX);
  WriteScalar(w, "AngleY", AngleY);
  WriteScalar(w, "AngleZ", AngleZ);
  WriteScalar(w, "CenterX", CenterX);
  WriteScalar(w, "CenterY", CenterY);
  WriteScalar(w, "EyeZ", EyeZ);
  WriteScalar(w, "LoopIndex", LoopIndex);
  WriteVec3s(w, "ModelVertices", ModelVertices, kVertexCount);
  WriteModelFaces(w);
  WriteReals(w, "CosTable", CosTable, kAngleCount);
  WriteReals(w, "SinTable", SinTable, kAngleCount);
  WriteLightMap(w);
  WritePalette(w);
  WriteVertexFaces(w);
  WriteVec3s(w, "ViewVertices", ViewVertices, kVertexCount);
  WriteVec3s(w, "ViewFaceNormals", ViewFaceNormals, kFaceCount);
  WriteIntegers(w, "FaceVisible", FaceVisible, kFaceCount);
  WriteVec3s(w, "FaceNormals", FaceNormals, kFaceCount);
  WriteVec3s(w, "VertexNormals", VertexNormals, kVertexCount);
  WriteIntegers(w, "DepthKey", DepthKey, kFaceCount);
  WriteIntegers(w, "DrawOrder", DrawOrder, kFaceCount);
  w.Close('}');
  // A member is not moved implicitly on return, so without std::move the whole text would be
  // copied.
  return std::move(w.text);
}

bool WriteSceneState(const std::string& path, const std::string& option, std::uint64_t frame, std::string& error) {
  const std::string json = SceneStateJson(frame);
  OutputFile file;
  // The first step that fails skips the rest, so Commit is reached only after a complete write.
  if (!file.Open(path, option) || !file.Write(json.data(), json.size()) || !file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}
