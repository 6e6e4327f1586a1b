// The tokenizer that splits command texts, UDP link messages and lists, and
// the quote stripping that goes with it.
//
// Input: separator, quote character (0: none), substitute, then the text
// (a NUL inside ends it). The text is split twice, the second time without a
// reset, as callers that reuse a tokenizer do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzenv.h"
#include "support/ctokenizer.h"
#include "support/textutil.h"

namespace {

void ReadAll(ctokenizer* tokens) {
  char whole[ctokenizer::TOKEN_SIZE];
  char cut[3];
  for (int i = -1; i <= ctokenizer::MAX_TOKENS; ++i) {
    tokens->GetToken(i);
    tokens->GetToken(i, whole);
    if (strlen(whole) >= ctokenizer::TOKEN_SIZE) abort();
    tokens->GetToken(i, cut, sizeof cut);
    tokens->GetToken(i, cut, 0);
    std::string text = tokens->GetTokenText(i);
    if (text.size() >= ctokenizer::TOKEN_SIZE) abort();
    tokens->GetTokenFloat(i, cut, sizeof cut);
    StripQuotes(&text[0], '\'');
    StripQuotes(whole, '"');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char separator = static_cast<char>(data[0]);
  const char quote = static_cast<char>(data[1]);
  const char substitute = static_cast<char>(data[2]);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  ctokenizer tokens;
  tokens.Reset();
  tokens.SetQuote(quote, substitute);
  int separators = tokens.Split(text.c_str(), separator);
  if (separators < 0 || separators > ctokenizer::MAX_TOKENS) abort();
  ReadAll(&tokens);
  tokens.Split(text.c_str() + text.size() / 2, separator);
  ReadAll(&tokens);
  tokens.Split(nullptr, separator);
  return 0;
}
