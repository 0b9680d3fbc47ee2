/*
 * Keeps one blank template object per option context: codec contexts, a format context and a
 * scaler context. Generic option values are set and checked on these templates. Templates for
 * private option classes are made lazily, on the first value set for each class. Every accepted
 * set records the option's name for its context, in first-set order. CopyGenericOptions later
 * replays those names onto a real object, and Dictionary turns them into an AVDictionary; both
 * read each value back from its template as text.
 */
#include "engine/options/GenericOptions.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/FFmpegException.h"

namespace qv {
namespace {

// With search flags 0, only the object's own class is searched, not its children.
const AVOption* FindOption(void* object, const std::string& name, int flags) {
  return ff::av_opt_find(object, name.c_str(), nullptr, flags, 0);
}

// A private class's template is a zeroed block with the class pointer first
// and room for every option's field, which is all the option functions need
// of an object.
size_t ObjectSizeFor(const AVClass* privateClass) {
  // Starts at the size of the class pointer and adds 64 bytes past the largest offset. For
  // example, a class whose last field sits at offset 40 gets a 104-byte block.
  size_t size = sizeof(void*);
  const AVOption* o = nullptr;
  while ((o = ff::av_opt_next(&privateClass, o)))
    if (o->type != AV_OPT_TYPE_CONST) size = std::max(size, static_cast<size_t>(o->offset));
  // The widest field (an AVChannelLayout) takes 24 bytes.
  return size + 64;
}

}  // namespace

int MediaTypeFlag(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return AV_OPT_FLAG_VIDEO_PARAM;
    case AVMEDIA_TYPE_AUDIO:
      return AV_OPT_FLAG_AUDIO_PARAM;
    case AVMEDIA_TYPE_SUBTITLE:
      return AV_OPT_FLAG_SUBTITLE_PARAM;
    // Other media types get 0, and FindOption with flags 0 matches every option.
    default:
      return 0;
  }
}

TOptionContext OptionContextOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return ocVideo;
    case AVMEDIA_TYPE_AUDIO:
      return ocAudio;
    case AVMEDIA_TYPE_SUBTITLE:
      return ocSubtitle;
    default:
      return ocData;
  }
}

bool HasPrivateOption(const AVClass* privateClass, const std::string& name) {
  // AV_OPT_SEARCH_FAKE_OBJ lets the search take a pointer to the class instead of an object.
  return privateClass &&
         ff::av_opt_find(&privateClass, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

struct TGenericOptions::TPrivateTemplate {
  const AVClass* privateClass = nullptr;
  void* object = nullptr;
  std::vector<std::string> names;

  ~TPrivateTemplate() {
    if (!object) return;
    // av_opt_free releases the buffers the options own before the block itself is freed.
    QV_FREE(av_opt_free)(object);
    QV_FREE(av_free)(object);
  }
};

void TGenericOptions::TTemplateDeleter::operator()(void* object) const {
  // Relies on the context order: every codec kind comes before ocFormat, and only the scaler
  // follows it.
  if (kind < ocFormat) {
    CodecContextDeleter()(static_cast<AVCodecContext*>(object));
  } else if (kind == ocFormat) {
    QV_FREE(avformat_free_context)(static_cast<AVFormatContext*>(object));
  } else {
    SwsDeleter()(static_cast<SwsContext*>(object));
  }
}

TGenericOptions::TGenericOptions() {
  for (int kind = ocVideo; kind < kOptionContextCount; ++kind) {
    void* object = nullptr;
    if (kind < ocFormat)
      object = ff::avcodec_alloc_context3(nullptr);
    else if (kind == ocFormat)
      object = ff::avformat_alloc_context();
    else
      object = ff::sws_alloc_context();
    if (!object) throw FFmpegException("Cannot allocate the option contexts", AVERROR(ENOMEM));
    // Pushed in context order, so Template can index templates_ by the context value. On a throw,
    // the templates already made are freed.
    templates_.emplace_back(object, TTemplateDeleter{static_cast<TOptionContext>(kind)});
  }
  // The scaler template stands for a 16x16 picture, as the real ones do
  // until they are built for the stream's size.
  SwsContext* sws = static_cast<SwsContext*>(Template(ocScaler));
  for (const char* n : {"srcw", "srch", "dstw", "dsth"}) ff::av_opt_set_int(sws, n, 16, 0);
}

TGenericOptions::~TGenericOptions() = default;

void* TGenericOptions::Template(TOptionContext context) const {
  return templates_[context].get();
}

const std::vector<std::string>& TGenericOptions::Names(TOptionContext context) const {
  return names_[context];
}

void TGenericOptions::Record(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

TGenericResult TGenericOptions::SetPublic(const std::string& name, const std::string& value) {
  bool found = false;
  // Each context is cast to AVMediaType, so a codec context's value must equal its media type.
  // Contexts mapping to flag 0 accept any codec option.
  for (int type = ocVideo; type <= ocAttachment; ++type) {
    // Whether an option serves a media type is asked of the video template:
    // all codec templates share one option class.
    if (!FindOption(Template(ocVideo), name, MediaTypeFlag(static_cast<AVMediaType>(type)))) continue;
    found = true;
    // A refusal returns at once; templates that were already set keep the new value.
    if (ff::av_opt_set(Template(static_cast<TOptionContext>(type)), name.c_str(), value.c_str(), 0) < 0)
      return TGenericResult::Rejected;
    Record(names_[type], name);
  }
  for (TOptionContext context : {ocFormat, ocScaler}) {
    // Tried only when no codec template took the name, and at most one of the two: the format
    // template wins.
    if (found || !FindOption(Template(context), name, 0)) continue;
    found = true;
    if (ff::av_opt_set(Template(context), name.c_str(), value.c_str(), 0) < 0)
      return TGenericResult::Rejected;
    Record(names_[context], name);
  }
  // Prefix fallback: a name such as "vb" with no exact match sets "b" on the video template and
  // records "b".
  if (!found && name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's')) {
    const TOptionContext type = name[0] == 'a' ? ocAudio : name[0] == 'v' ? ocVideo : ocSubtitle;
    const std::string rest = name.substr(1);
    if (FindOption(Template(type), rest, MediaTypeFlag(static_cast<AVMediaType>(type)))) {
      found = true;
      if (ff::av_opt_set(Template(type), rest.c_str(), value.c_str(), 0) < 0) return TGenericResult::Rejected;
      Record(names_[type], rest);
    }
  }
  return found ? TGenericResult::Set : TGenericResult::NotFound;
}

TGenericOptions::TPrivateTemplate* TGenericOptions::FindPrivate(const AVClass* privateClass) const {
  for (const auto& p : private_)
    if (p->privateClass == privateClass) return p.get();
  return nullptr;
}

TGenericResult TGenericOptions::SetPrivate(const std::string& name, const std::string& value,
                                           std::span<const AVClass* const> classes) {
  bool accepted = false, refused = false;
  for (const AVClass* privateClass : classes) {
    TPrivateTemplate* t = FindPrivate(privateClass);
    if (!t) {
      auto made = std::make_unique<TPrivateTemplate>();
      made->privateClass = privateClass;
      made->object = ff::av_mallocz(ObjectSizeFor(privateClass));
      if (!made->object) throw FFmpegException("Cannot allocate the option contexts", AVERROR(ENOMEM));
      *static_cast<const AVClass**>(made->object) = privateClass;
      // The option functions read the class from the object's first field, written just above, so
      // the block can now take its defaults.
      ff::av_opt_set_defaults(made->object);
      t = made.get();
      private_.push_back(std::move(made));
    }
    // av_opt_set also fails for a name the class lacks, so that case counts as refused too.
    // NotFound comes back only when classes is empty.
    if (ff::av_opt_set(t->object, name.c_str(), value.c_str(), 0) < 0) {
      refused = true;
      continue;
    }
    accepted = true;
    Record(t->names, name);
  }
  if (accepted) return TGenericResult::Set;
  return refused ? TGenericResult::Rejected : TGenericResult::NotFound;
}

void* TGenericOptions::PrivateTemplate(const AVClass* privateClass) const {
  TPrivateTemplate* t = FindPrivate(privateClass);
  return t ? t->object : nullptr;
}

std::vector<std::string> TGenericOptions::PrivateNames(const AVClass* privateClass) const {
  TPrivateTemplate* t = FindPrivate(privateClass);
  return t ? t->names : std::vector<std::string>{};
}

int TGenericOptions::ScalerFlags() const {
  int64_t flags = 0;
  ff::av_opt_get_int(Template(ocScaler), "sws_flags", 0, &flags);
  return static_cast<int>(flags);
}

// Values travel as text through av_opt_get and av_opt_set, in recorded order, for names that pass
// the flags filter. Returns how many values the destination accepted.
int TGenericOptions::CopyGenericOptions(TOptionContext source, void* destination, int flags) const {
  int copied = 0;
  void* from = Template(source);
  for (const std::string& name : names_[source]) {
    if (!FindOption(from, name, flags)) continue;
    uint8_t* text = nullptr;
    if (ff::av_opt_get(from, name.c_str(), 0, &text) < 0) continue;
    if (ff::av_opt_set(destination, name.c_str(), reinterpret_cast<const char*>(text), 0) >= 0) ++copied;
    ff::av_free(text);
  }
  return copied;
}

void TGenericOptions::AddOption(AVDictionary** dict, void* object, const std::string& name, int flags) const {
  if (!FindOption(object, name, flags)) return;
  uint8_t* text = nullptr;
  if (ff::av_opt_get(object, name.c_str(), 0, &text) < 0) return;
  // AV_DICT_DONT_STRDUP_VAL hands text over to the dictionary, which frees it, so it is not freed
  // here.
  ff::av_dict_set(dict, name.c_str(), reinterpret_cast<char*>(text), AV_DICT_DONT_STRDUP_VAL);
}

DictPtr TGenericOptions::Dictionary(TOptionContext source, int flags, const AVClass* privateClass) const {
  DictPtr dict;
  for (const std::string& name : names_[source]) AddOption(InOut(dict), Template(source), name, flags);
  // Private names come after the public ones. av_dict_set replaces an existing key, so a private
  // value wins over a public one with the same name.
  if (const TPrivateTemplate* t = privateClass ? FindPrivate(privateClass) : nullptr)
    for (const std::string& name : t->names) AddOption(InOut(dict), t->object, name, flags);
  return dict;
}

}  // namespace qv
