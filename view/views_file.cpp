// The file of kept views, read with the files' checks (text/json_file.h) and
// written a member a line, for a person to edit.
#include "view/views_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/json_file.h"
#include "view/view_json.h"
#include "view/view_state.h"

using nlohmann::json;

namespace {

const std::size_t MostName = 200; // bytes

// A control character of C0, DEL, or of C1 in UTF-8 (U+0080 to U+009F),
// which a terminal would take for a command. The parser has made sure of the
// UTF-8.
bool HasControl(const std::string &name) {
    for (std::size_t k = 0; k < name.size(); ++k) {
        const auto b = static_cast<unsigned char>(name[k]);
        if (b < 0x20 || b == 0x7f ||
            (b == 0xc2 && k + 1 < name.size() && static_cast<unsigned char>(name[k + 1]) <= 0x9f)) {
            return true;
        }
    }
    return false;
}

class ViewsReader : public JsonReader {
  public:
    using JsonReader::JsonReader;

    bool Kept(const json &item, const std::string &path, const SavedView &start, KeptView *out) {
        if (!item.is_object()) {
            return Fail(path, "not an object");
        }
        if (!Known(item, path, {"slot", "name", "view"})) {
            return false;
        }
        for (const char *name : {"slot", "view"}) {
            if (!item.contains(name)) {
                return Fail(MemberPath(path, name), "missing");
            }
        }
        if (!Whole(item["slot"], 1, ViewSlots, &out->slot)) {
            return Fail(MemberPath(path, "slot"), "not a whole number from 1 to " + std::to_string(ViewSlots));
        }
        if (item.contains("name")) {
            const json &name = item["name"];
            if (!name.is_string()) {
                return Fail(MemberPath(path, "name"), "not a string");
            }
            out->name = name.get<std::string>();
            if (out->name.size() > MostName) {
                return Fail(MemberPath(path, "name"), std::to_string(out->name.size()) + " bytes, more than " +
                                                          std::to_string(MostName));
            }
            if (HasControl(out->name)) {
                return Fail(MemberPath(path, "name"), "holds a control character");
            }
        }
        out->view = start;
        unsigned given = 0;
        return ReadView(item["view"], MemberPath(path, "view"), &out->view, &given, error_);
    }

    bool File(const json &file, const SavedView &start, std::vector<KeptView> *views) {
        if (!file.is_object()) {
            return Fail("", "not a JSON object");
        }
        if (!Known(file, "", {"views"})) {
            return false;
        }
        const json *items = List(file, "views", false, ViewSlots);
        if (!items) {
            return false;
        }
        const json &list = *items;
        std::string holder[ViewSlots + 1]; // the path of the item that holds each slot
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string path = ItemPath("views", k);
            KeptView kept;
            if (!Kept(list[k], path, start, &kept)) {
                return false;
            }
            if (!holder[kept.slot].empty()) {
                return Fail(MemberPath(path, "slot"),
                            std::to_string(kept.slot) + " again (" + holder[kept.slot] + " holds it)");
            }
            holder[kept.slot] = path;
            views->push_back(kept);
        }
        std::sort(views->begin(), views->end(), [](const KeptView &a, const KeptView &b) { return a.slot < b.slot; });
        return true;
    }
};

// A value on one line, with a space after each comma and colon; text that
// is no UTF-8 (a name from elsewhere) as replacement characters.
std::string OneLine(const json &value) {
    std::string text;
    if (value.is_array()) {
        for (const json &item : value) {
            text += (text.empty() ? "[" : ", ") + OneLine(item);
        }
        return text.empty() ? "[]" : text + "]";
    }
    if (value.is_object()) {
        for (const auto &item : value.items()) {
            text += (text.empty() ? "{" : ", ") + json(item.key()).dump() + ": " + OneLine(item.value());
        }
        return text.empty() ? "{}" : text + "}";
    }
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

bool ReadViews(const std::string &text, const SavedView &start, std::vector<KeptView> *views, std::string *error) {
    json file;
    std::vector<KeptView> read;
    if (!ParseJsonFile(text, &file, error) || !ViewsReader(error).File(file, start, &read)) {
        return false;
    }
    *views = std::move(read);
    return true;
}

std::string ViewsText(const std::vector<KeptView> &views, bool room) {
    // (The numbers are nlohmann-json's shortest text that reads back to the
    // same double: -0.0 and subnormals included.)
    if (views.empty()) {
        return "{\n  \"views\": []\n}\n";
    }
    std::string text = "{\n  \"views\": [\n";
    for (std::size_t k = 0; k < views.size(); ++k) {
        const KeptView &kept = views[k];
        const json view = ViewJson(kept.view, room);
        text += "    {\n      \"slot\": " + std::to_string(kept.slot) + ",\n      \"name\": " +
                OneLine(json(kept.name)) + ",\n      \"view\": {\n";
        bool first = true;
        for (const char *name : {"angle", "observer", "orientation", "position", "distance", "paused", "background",
                                 "head", "rotation"}) {
            if (view.contains(name)) {
                text += std::string(first ? "" : ",\n") + "        \"" + name + "\": " + OneLine(view[name]);
                first = false;
            }
        }
        text += "\n      }\n    }" + std::string(k + 1 < views.size() ? "," : "") + "\n";
    }
    return text + "  ]\n}\n";
}
