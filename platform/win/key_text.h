// Keys as a person types them, written as text: the `--type` argument of plexo-host and the
// typing of tests. Characters stand for themselves (typed by their key on a US keyboard, else
// as an input method gives them); names in braces stand for keys that type no character
// ({ENTER} {TAB} {ESC} {BACK} {DELETE} {SPACE} {LEFT} {RIGHT} {UP} {DOWN} {HOME} {END} {PGUP}
// {PGDN}), with CTRL+, SHIFT+ and ALT+ inside the braces ({CTRL+A}, {SHIFT+END}); {{} and {}}
// type the braces themselves.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::win {

// At most this many keys in one text: a person's typing, not a document.
constexpr size_t kMaxKeyTextKeys = 4096;

struct TypedKey {
  int vk = 0;       // the virtual key; VK_PROCESSKEY for a character an input method gives
  char16_t ch = 0;  // the character it types, 0 for none (a named key, CTRL or ALT held)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const TypedKey&) const = default;
};

struct KeyTextError {
  size_t position = 0;  // 1-based, in characters of the text
  std::string text;     // what is wrong, in words
};

// Reads the keys of `text`; false with the first error (and no keys) when it is not a key
// text. More than kMaxKeyTextKeys keys is an error at the first key too many.
bool ParseKeyText(std::u16string_view text, std::vector<TypedKey>* keys, KeyTextError* error);

// The character a US keyboard gives for the key (shifted or not); 0 when it gives none.
char16_t UsKeyCharacter(int vk, bool shift);

// Queues the keys as keyboard input to the focus window (modifiers pressed around each
// key): what the translation of the message loop does not turn into a character is queued
// as the character message it would give. Delivered by the thread's message loop.
void QueueTypedKeys(std::span<const TypedKey> keys);

}  // namespace plat::win
