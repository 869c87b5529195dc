/*
 * Parses XML text with pugixml and answers XPath queries with nodes that may outlive the Document
 * they came from. Parsing puts the tree behind a shared pointer; select and childNodes give each
 * Node a copy of it beside pugixml's raw node pointer, and Node's methods wrap that raw pointer
 * again on each call.
 */
#include "platform/net/xml_document.hpp"

#include <algorithm>
#include <pugixml.hpp>

namespace ardun::xml {

namespace {

// The cast holds only for pointers that came from internal_object(), as those stored in a Node do.
pugi::xml_node handle(void* node) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node));
}

bool isContent(const pugi::xml_node& n) {
    return n.type() == pugi::node_element || n.type() == pugi::node_pcdata ||
           n.type() == pugi::node_cdata;
}

// Walks depth first, so text comes out in reading order: <a>x<b>y</b>z</a> gives "xyz".
void appendText(const pugi::xml_node& n, std::string& out) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        out += n.value();
        return;
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) appendText(c, out);
}

}  // namespace

std::vector<Node> Node::childNodes() const {
    std::vector<Node> out;
    for (pugi::xml_node c = handle(node_).first_child(); c; c = c.next_sibling())
        if (isContent(c)) out.push_back(Node(doc_, c.internal_object()));
    return out;
}

std::string Node::textContent() const {
    std::string out;
    appendText(handle(node_), out);
    return out;
}

std::string Node::name() const { return handle(node_).name(); }

std::optional<Document> Document::parse(std::string_view text, std::string* error) {
    auto doc = std::make_shared<pugi::xml_document>();
    // The default parse: entities of XML itself decoded, whitespace-only text dropped,
    // comments and the document type skipped.
    pugi::xml_parse_result result = doc->load_buffer(text.data(), text.size());
    if (!result) {
        if (error) {
            const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
            auto upTo = text.begin() + std::min(at, text.size());
            long line = 1 + std::count(text.begin(), upTo, '\n');
            *error = "line " + std::to_string(line) + ": " + result.description();
        }
        return std::nullopt;
    }
    return Document(std::move(doc));
}

std::vector<Node> Document::select(const std::string& xpath, std::string* error) const {
    std::vector<Node> out;
    const auto& doc = *static_cast<const pugi::xml_document*>(doc_.get());
    try {
        pugi::xpath_node_set set = doc.select_nodes(xpath.c_str());
        // select_nodes does not promise an order, so the set is sorted into document order.
        set.sort();
        // An attribute match has a null node() and is skipped: a query like //a/@href gives an
        // empty list and no error.
        for (const auto& n : set)
            if (n.node()) out.push_back(Node(doc_, n.node().internal_object()));
    } catch (const pugi::xpath_exception& e) {
        // pugixml also throws for a valid expression that yields no node set, such as count(//a).
        if (error) *error = e.what();
        out.clear();
    }
    return out;
}

}  // namespace ardun::xml
