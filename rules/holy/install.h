// Connects the Holy Set's rules to the item rules that read them: the reader of the
// holy-lines push (the session's lines and the vault's piece tail) and the bonus of the
// worn lines in the equipment sum. Called once at start-up, before any push is read.
#pragma once

namespace ks2::rules::holy {

void install();

}  // namespace ks2::rules::holy
