// Reading XML documents from the web (the cross-promotion feed) with XPath queries, on
// pugixml. Only the document's own content is read: no DTD, no external entities, nothing
// fetched while parsing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardun::xml {

class Document;

// A node of a parsed document; it keeps its document alive.
class Node {
  public:
    // Element, text and CDATA children in order. Whitespace-only text between elements is
    // not a node; comments and processing instructions are not kept.
    std::vector<Node> childNodes() const;
    // The text of the node and all its descendants, concatenated verbatim (not trimmed).
    std::string textContent() const;
    // The element's name ("" for a text node).
    std::string name() const;

  private:
    friend class Document;
    Node(std::shared_ptr<const void> doc, void* node) : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<const void> doc_;
    void* node_ = nullptr;
};

class Document {
  public:
    // Parses `text`; nullopt, with `error` naming the line and what is wrong, when it is not
    // a well-formed document.
    static std::optional<Document> parse(std::string_view text, std::string* error = nullptr);

    // The nodes an XPath query selects, in document order; empty (with `error`) when the
    // query itself is not valid.
    std::vector<Node> select(const std::string& xpath, std::string* error = nullptr) const;

  private:
    explicit Document(std::shared_ptr<const void> doc) : doc_(std::move(doc)) {}
    std::shared_ptr<const void> doc_;
};

}  // namespace ardun::xml
