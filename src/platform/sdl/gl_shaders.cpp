#include "platform/sdl/gl_shaders.h"

#include <glm/glm.hpp>
#include <string>

namespace kovalmi::platform::sdl {
namespace {

// Lighting after the fixed-function model the scenes were made for, per
// vertex: one directional light, white diffuse and specular, ambient 0.33.
// The texture modulates the lit colour and the specular highlight is added
// on top. ALPHA is defined for the variant that cuts out and blends.
constexpr const char* kModelVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;  // per instance, locations 4..7
layout(location = 8) in float aShade;  // per instance
uniform mat4 uViewProjection;
uniform mat4 uFrame;
uniform vec3 uEye;
uniform vec3 uLightDirection;  // the way the light travels, unit
uniform vec4 uDiffuse;
uniform vec4 uAmbient;
uniform vec4 uSpecular;
uniform vec4 uEmissive;
uniform float uPower;
uniform bool uUseVertexColor;
out vec4 vLit;
out vec3 vSpecular;
out vec2 vUv;
const float kAmbientLight = 0.33;
void main() {
#ifdef BAKED_FRAME
  // The model's only frame transform is already part of the instance matrix.
  vec4 world = aModel * vec4(aPosition, 1.0);
  vec3 n = normalize(mat3(aModel) * aNormal);
#else
  // Two matrix-vector products are cheaper than composing the matrices per vertex.
  vec4 world = aModel * (uFrame * vec4(aPosition, 1.0));
  vec3 n = normalize(mat3(aModel) * (mat3(uFrame) * aNormal));
#endif
  vec3 toLight = -uLightDirection;
  float lambert = max(dot(n, toLight), 0.0);
  vec4 diffuse = uUseVertexColor ? aColor : uDiffuse;
  vLit = vec4(aShade * min(uEmissive.rgb + kAmbientLight * uAmbient.rgb + diffuse.rgb * lambert,
                           vec3(1.0)),
              diffuse.a);
  vSpecular = vec3(0.0);
  if (uPower > 0.0 && lambert > 0.0) {
    vec3 halfway = normalize(toLight + normalize(uEye - world.xyz));
    vSpecular = uSpecular.rgb * pow(max(dot(n, halfway), 0.0), uPower);
  }
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kModelFragmentShader = R"(
in vec4 vLit;
in vec3 vSpecular;
in vec2 vUv;
uniform bool uUseTexture;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 color = vLit;
  if (uUseTexture) color *= texture(uTexture, vUv);
#ifdef ALPHA
  if (color.a <= 0.0) discard;  // fully transparent texels leave no depth behind
#endif
  fragColor = vec4(min(color.rgb + vSpecular, vec3(1.0)), min(color.a, 1.0));
}
)";

// A screen-aligned textured rectangle in pixels, (0, 0) at the top left;
// HALF_WIDTH and HALF_HEIGHT are half the picture's size.
constexpr const char* kTextVertexShader = R"(
uniform vec4 uRect;  // x, y, width, height in pixels
out vec2 vUv;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec2 pixel = uRect.xy + corner * uRect.zw;
  vUv = corner;
  gl_Position = vec4(pixel.x / HALF_WIDTH - 1.0, 1.0 - pixel.y / HALF_HEIGHT, 0.0, 1.0);
}
)";

constexpr const char* kTextFragmentShader = R"(
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 texel = texture(uTexture, vUv);
  if (texel.a < 0.5) discard;
  fragColor = vec4(texel.rgb, 1.0);
}
)";

// Anti-aliasing after Timothy Lottes' FXAA, in its smallest form: an edge is
// found from the four diagonal neighbours (the green channel as luminance),
// and the pixel becomes the mean of two samples along the edge, at +o and -o
// texels. Flat areas (contrast below the threshold) are left exactly as drawn.
//
// llvmpipe runs both sides of every branch, so the two samples are not taken
// with bilinear filtering but made from the pixel's neighbours with the
// bilinear weights of |o|: within one texel from the three symmetric pairs of
// neighbours; along a steep or flat edge, whose span reaches up to 4/3 texel
// on its long axis (the short one is then below 1/6 and left out), also from
// the pair two texels out on that axis. The picture matches the filtered form
// to within rounding. Fewer neighbours leave hard steps on slanted edges.
constexpr const char* kSmoothVertexShader = R"(
void main() {
  vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);  // (0,0) (2,0) (0,2)
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kSmoothFragmentShader = R"(
uniform sampler2D uScene;
out vec4 fragColor;
const float kReduceMin = 1.0 / 128.0;
const float kReduceMul = 1.0 / 8.0;
const float kEdgeThreshold = 1.0 / 6.0;
const float kEdgeThresholdMin = 1.0 / 12.0;
const vec2 kTexel = vec2(1.0 / WIDTH, 1.0 / HEIGHT);
// The scene is sampled at texel centres with nearest filtering: exactly the
// texels, and on llvmpipe cheaper than texelFetch, which checks every
// coordinate against the texture's size.
#define at(offset) textureOffset(uScene, uv, offset).rgb
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 uv = gl_FragCoord.xy * kTexel;
  vec3 m = texture(uScene, uv).rgb;
  // Neighbours by their texel offset: l(eft), r(ight), d(own), u(p).
  vec3 ld = at(ivec2(-1, -1)), rd = at(ivec2(1, -1));
  vec3 lu = at(ivec2(-1, 1)), ru = at(ivec2(1, 1));
  vec3 sides = at(ivec2(-1, 0)) + at(ivec2(1, 0));
  vec3 aboveBelow = at(ivec2(0, -1)) + at(ivec2(0, 1));
  float lumaLd = ld.g, lumaRd = rd.g, lumaLu = lu.g, lumaRu = ru.g, lumaM = m.g;
  float lumaMin = min(lumaM, min(min(lumaLd, lumaRd), min(lumaLu, lumaRu)));
  float lumaMax = max(lumaM, max(max(lumaLd, lumaRd), max(lumaLu, lumaRu)));
  // Along the edge, in texels.
  vec2 dir = vec2(-((lumaLd + lumaRd) - (lumaLu + lumaRu)), (lumaLd + lumaLu) - (lumaRd + lumaRu));
  float reduce = max((lumaLd + lumaRd + lumaLu + lumaRu) * (0.25 * kReduceMul), kReduceMin);
  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  vec2 o = clamp(dir * scale, vec2(-8.0), vec2(8.0)) / 6.0;
  vec2 reach = abs(o);
  vec2 f = min(reach, vec2(1.0));
  vec3 diagonals = o.x * o.y >= 0.0 ? ru + ld : lu + rd;
  vec3 smoothed = (1.0 - f.x) * (1.0 - f.y) * m +
                  0.5 * (f.x * (1.0 - f.y) * sides + f.y * (1.0 - f.x) * aboveBelow +
                         f.x * f.y * diagonals);
  // A span beyond one texel lies along one axis only (the other is then
  // below 1/6): the pair two texels out is fetched for that axis alone.
  bool alongX = reach.x > 1.0;
  float span = alongX ? reach.x : reach.y;
  vec2 two = alongX ? vec2(2.0 * kTexel.x, 0.0) : vec2(0.0, 2.0 * kTexel.y);
  vec3 pair2 = texture(uScene, uv - two).rgb + texture(uScene, uv + two).rgb;
  vec3 along = 0.5 * ((2.0 - span) * (alongX ? sides : aboveBelow) + (span - 1.0) * pair2);
  smoothed = span > 1.0 ? along : smoothed;
  // The outermost two rows and columns are left as drawn: their neighbours
  // lie partly outside the picture.
  bool border = any(lessThan(p, ivec2(2))) || any(greaterThan(p, ivec2(WIDTH, HEIGHT) - 3));
  bool calm = border || lumaMax - lumaMin < max(kEdgeThresholdMin, lumaMax * kEdgeThreshold);
  fragColor = vec4(calm ? m : smoothed, 1.0);
}
)";

// The picture shown in the window, scaled up by a factor `uScale` that need
// not be whole, as sharply as it can be without uneven pixels: each texel
// fills its block of window pixels flat, and only the one window pixel where
// two texels meet mixes them (sharp bilinear). uRect is where the picture
// lies in the window, uSize the picture's size in texels.
constexpr const char* kScaleFragmentShader = R"(
uniform sampler2D uPicture;
uniform vec4 uRect;
uniform vec2 uSize;
uniform vec2 uScale;
out vec4 fragColor;
void main() {
  vec2 texel = (gl_FragCoord.xy - uRect.xy) / uRect.zw * uSize;
  vec2 base = floor(texel);
  vec2 fromCentre = texel - base - 0.5;
  vec2 flatReach = 0.5 - 0.5 / uScale;
  vec2 blend = (fromCentre - clamp(fromCentre, -flatReach, flatReach)) * uScale + 0.5;
  fragColor = vec4(texture(uPicture, (base + blend) / uSize).rgb, 1.0);
}
)";

// "#define A 640.0\n#define B 480.0\n": sizes of whole or half pixels as the
// constants they stood for when they were written into the shaders, so that
// the 640 x 480 programs are the very ones they always were.
std::string sizeDefines(const char* a, int twiceA, const char* b, int twiceB) {
  const auto number = [](int twice) {
    return std::to_string(twice / 2) + (twice % 2 ? ".5" : ".0");
  };
  return std::string("#define ") + a + ' ' + number(twiceA) + "\n#define " + b + ' ' +
         number(twiceB) + "\n";
}

GLuint compileShader(GLenum type, const char* source, const char* prefix, assets::LogSink& log) {
  GLuint shader = glCreateShader(type);
  const char* parts[2] = {prefix, source};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
    log.write(std::string("video: shader does not compile: ") + text + "\n");
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint linkProgram(const char* vertex, const char* fragment, const char* prefix,
                   assets::LogSink& log) {
  GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, prefix, log);
  GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragment, prefix, log);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text - 1, nullptr, text);
    log.write(std::string("video: shader program does not link: ") + text + "\n");
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

ModelProgram buildModelProgram(bool alpha, bool bakedFrame, assets::LogSink& log) {
  ModelProgram u;
  const std::string prefix = std::string(kGlslVersion) + (alpha ? "#define ALPHA\n" : "") +
                             (bakedFrame ? "#define BAKED_FRAME\n" : "");
  u.id = linkProgram(kModelVertexShader, kModelFragmentShader, prefix.c_str(), log);
  if (!u.id) return u;
  const GLuint p = u.id;
  u.viewProjection = glGetUniformLocation(p, "uViewProjection");
  u.frame = glGetUniformLocation(p, "uFrame");
  u.eye = glGetUniformLocation(p, "uEye");
  u.lightDirection = glGetUniformLocation(p, "uLightDirection");
  u.diffuse = glGetUniformLocation(p, "uDiffuse");
  u.ambient = glGetUniformLocation(p, "uAmbient");
  u.specular = glGetUniformLocation(p, "uSpecular");
  u.emissive = glGetUniformLocation(p, "uEmissive");
  u.power = glGetUniformLocation(p, "uPower");
  u.useVertexColor = glGetUniformLocation(p, "uUseVertexColor");
  u.useTexture = glGetUniformLocation(p, "uUseTexture");
  u.texture = glGetUniformLocation(p, "uTexture");
  const glm::vec3 light = glm::normalize(glm::vec3(1.0f, -1.0f, 1.0f));
  glUseProgram(p);
  glUniform3f(u.lightDirection, light.x, light.y, light.z);
  glUniform1i(u.texture, 0);
  glUseProgram(0);
  return u;
}

GLuint buildSmoothProgram(int width, int height, assets::LogSink& log) {
  const std::string prefix = kGlslVersion + sizeDefines("WIDTH", 2 * width, "HEIGHT", 2 * height);
  const GLuint program =
      linkProgram(kSmoothVertexShader, kSmoothFragmentShader, prefix.c_str(), log);
  if (!program) return 0;
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uScene"), 0);
  glUseProgram(0);
  return program;
}

GLuint buildTextProgram(int width, int height, assets::LogSink& log) {
  const std::string prefix = kGlslVersion + sizeDefines("HALF_WIDTH", width, "HALF_HEIGHT", height);
  const GLuint program = linkProgram(kTextVertexShader, kTextFragmentShader, prefix.c_str(), log);
  if (!program) return 0;
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  glUseProgram(0);
  return program;
}

GLuint buildScaleProgram(assets::LogSink& log) {
  const GLuint program = linkProgram(kSmoothVertexShader, kScaleFragmentShader, kGlslVersion, log);
  if (!program) return 0;
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uPicture"), 0);
  glUseProgram(0);
  return program;
}

}  // namespace kovalmi::platform::sdl
