// The face table over fontconfig, kept by face and charset.
#include "platform/gdi/font_enum.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/utf8.h"

namespace {

// Faces kept per answer when every face is asked for, and answers kept at once: face names
// come from pages and files, so the table stays bounded whatever they ask.
constexpr size_t kMaxFacesPerAnswer = 4096;
constexpr size_t kMaxKeptAnswers = 4096;

struct CharsetLanguage {
  BYTE charset;
  const char* language;
};
constexpr CharsetLanguage kLanguages[] = {
    {SHIFTJIS_CHARSET, "ja"},       {HANGUL_CHARSET, "ko"},  {GB2312_CHARSET, "zh-cn"},
    {CHINESEBIG5_CHARSET, "zh-tw"}, {GREEK_CHARSET, "el"},   {TURKISH_CHARSET, "tr"},
    {VIETNAMESE_CHARSET, "vi"},     {HEBREW_CHARSET, "he"},  {ARABIC_CHARSET, "ar"},
    {BALTIC_CHARSET, "lt"},         {RUSSIAN_CHARSET, "ru"}, {THAI_CHARSET, "th"},
    {EASTEUROPE_CHARSET, "cs"},
};

// The language a charset needs; null when any font will do.
const char* LanguageOf(BYTE charset) {
  for (const auto& entry : kLanguages)
    if (entry.charset == charset) return entry.language;
  return nullptr;
}

std::u16string Fold(std::u16string_view face) {
  std::u16string out(face);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

bool Covers(FcPattern* font, const char* language) {
  if (!language) return true;
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  FcLangResult result = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(language));
  // Chinese needs its own territory: simplified and traditional are different charsets.
  const bool territory = language[0] == 'z' && language[1] == 'h';
  return territory ? result == FcLangEqual : result != FcLangDifferentLang;
}

std::atomic<uint64_t> g_queries{0};

// The faces fontconfig has for the face (every face when empty) in the charset.
std::vector<std::u16string> AskFontconfig(std::u16string_view face, BYTE charset) {
  ++g_queries;
  std::vector<std::u16string> faces;
  FcPattern* pattern = FcPatternCreate();
  std::string family = plat::utf8::FromUtf16(face);
  if (!face.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const char* language = LanguageOf(charset);
  for (int i = 0; fonts && i < fonts->nfont && faces.size() < kMaxFacesPerAnswer; ++i) {
    if (!Covers(fonts->fonts[i], language)) continue;
    if (!face.empty()) {
      faces.emplace_back(face);  // the face as it was asked for, once
      break;
    }
    FcChar8* name = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
    std::u16string text = plat::utf8::ToUtf16(reinterpret_cast<const char*>(name));
    if (std::find(faces.begin(), faces.end(), text) == faces.end()) faces.push_back(text);
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

std::mutex g_mutex;
std::map<std::pair<std::u16string, BYTE>, std::vector<std::u16string>>& Answers() {
  static auto* answers = new std::map<std::pair<std::u16string, BYTE>, std::vector<std::u16string>>;
  return *answers;
}

std::vector<std::u16string> Faces(std::u16string_view face, BYTE charset) {
  std::pair<std::u16string, BYTE> key{Fold(face), charset};
  {
    std::lock_guard lock(g_mutex);
    auto it = Answers().find(key);
    if (it != Answers().end()) return it->second;
  }
  std::vector<std::u16string> faces = AskFontconfig(face, charset);
  std::lock_guard lock(g_mutex);
  if (Answers().size() >= kMaxKeptAnswers) Answers().clear();
  Answers().emplace(std::move(key), faces);
  return faces;
}

}  // namespace

int EnumFontFamiliesExW(HDC, const LOGFONTW* description, FONTENUMPROCW proc, LPARAM data,
                        DWORD flags) {
  if (!description || !proc || flags != 0) return 0;
  std::u16string_view face(description->lfFaceName,
                           std::char_traits<char16_t>::length(description->lfFaceName));
  int answer = 1;
  for (const std::u16string& name : Faces(face, description->lfCharSet)) {
    ENUMLOGFONTEXW font;
    font.elfLogFont.lfCharSet = description->lfCharSet;
    font.elfLogFont.lfWeight = 400;
    name.copy(font.elfLogFont.lfFaceName, std::min<size_t>(name.size(), LF_FACESIZE - 1));
    name.copy(font.elfFullName, std::min<size_t>(name.size(), LF_FULLFACESIZE - 1));
    NEWTEXTMETRICEXW metrics;
    metrics.ntmTm.tmCharSet = description->lfCharSet;
    answer = proc(&font.elfLogFont, &metrics.ntmTm, TRUETYPE_FONTTYPE, data);
    if (answer == 0) break;
  }
  return answer;
}

namespace plat::gdi {

bool FaceExistsInCharset(std::u16string_view face, BYTE charset) {
  return !face.empty() && !Faces(face, charset).empty();
}

uint64_t FontQueryCount() { return g_queries.load(); }

}  // namespace plat::gdi
