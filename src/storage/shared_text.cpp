/*
 * Puts a text on the heap once, for all copies to share.
 */
#include "storage/shared_text.h"

SharedText::SharedText(std::string text)
{
    auto owned = std::make_shared<const std::string>(std::move(text));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
}
