#include "chrome/chrome.hpp"

#include "app/assets.hpp"
#include "html/writer.hpp"
#include "main/cli.hpp"

namespace hy::web::chrome {

namespace {

struct NavEntry {
    std::string_view label;
    std::string_view path;
    ConsoleSection section;
};

constexpr NavEntry WORK[] = {
    {"Overview", "/", ConsoleSection::Overview},
    {"Runs", "/runs", ConsoleSection::Runs},
    {"Projects", "/projects", ConsoleSection::Projects},
    {"Costs & usage", "/usage", ConsoleSection::Usage},
};
constexpr NavEntry TRACE[] = {
    {"Skills", "/skills", ConsoleSection::Skills},
    {"Artifacts", "/artifacts", ConsoleSection::Artifacts},
    {"Code intelligence", "/structure", ConsoleSection::Structure},
    {"History & context", "/history", ConsoleSection::History},
};
constexpr NavEntry MACHINE[] = {
    {"Settings & config", "/settings", ConsoleSection::Settings},
    {"Diagnostics", "/diagnostics", ConsoleSection::Diagnostics},
};
constexpr NavEntry FOOTER[] = {
    {"Help & docs", "/help", ConsoleSection::Help},
    {"About", "/about", ConsoleSection::About},
};

template <class List>
void nav_links(html::Writer& w, const List& list, ConsoleSection active) {
    for (const auto& e : list) {
        w.open("a", {{"href", e.path}, {"class", e.section == active ? "server-nav-link is-active" : "server-nav-link"}})
            .leaf("strong", {}, e.label)
            .close("a");
    }
}

}  // namespace

std::string ServerFrame(std::string_view status, const std::function<std::string()>& children, ConsoleSection active) {
    html::Writer w;
    w.open("div", {{"class", "server-app-shell"}});
    w.open("header", {{"class", "server-navbar"}}).open("div", {{"class", "server-navbar-inner"}});
    w.open("a", {{"class", "server-navbar-brand"}, {"href", "/"}, {"aria-label", "Halcyra server overview"}})
        .open("span", {{"class", "server-brand-copy"}})
        .leaf("strong", {}, "Halcyra")
        .leaf("small", {}, hub::VERSION)
        .close("span")
        .close("a");
    w.open("div", {{"class", "server-navbar-actions"}});
    w.leaf("button", {{"type", "button"}, {"class", "server-sidebar-toggle"}, {"data-sidebar-toggle"}, {"aria-label", "Hide Sidebar"}}, "Hide");
    w.leaf("button", {{"type", "button"}, {"class", "server-sidebar-toggle"}, {"data-inspector-toggle"}, {"aria-label", "Hide Inspector"}}, "Inspector");
    w.open("span", {{"class", "server-status-pill"}})
        .leaf("span", {{"class", "server-status-dot"}, {"aria-hidden", "true"}}, "")
        .text(status)
        .close("span");
    w.open("div", {{"class", "server-focus-toggle"}, {"role", "group"}, {"aria-label", "Focus"}})
        .leaf("button", {{"type", "button"}, {"class", "server-navbar-action"}, {"data-focus-mode", "fleet"}}, "Fleet")
        .leaf("button", {{"type", "button"}, {"class", "server-navbar-action"}, {"data-focus-mode", "project"}}, "Project")
        .close("div");
    w.leaf("button", {{"type", "button"}, {"class", "server-theme-toggle"}, {"aria-label", "Switch to light theme"}}, "light");
    w.close("div").close("div").close("header");

    w.open("div", {{"class", "server-app-body"}});
    w.open("aside", {{"class", "server-sidebar"}, {"aria-label", "Halcyra server navigation"}});
    w.open("nav", {{"class", "server-sidebar-nav"}});
    w.leaf("p", {{"class", "server-nav-label"}}, "Work");
    nav_links(w, WORK, active);
    w.leaf("p", {{"class", "server-nav-label"}}, "Trace");
    nav_links(w, TRACE, active);
    w.leaf("p", {{"class", "server-nav-label"}}, "Machine");
    nav_links(w, MACHINE, active);
    w.close("nav");
    w.open("nav", {{"class", "server-sidebar-footer"}, {"aria-label", "Help and about"}});
    nav_links(w, FOOTER, active);
    w.close("nav");
    w.open("div", {{"class", "server-sidebar-note"}})
        .leaf("span", {{"class", "server-status-dot"}, {"aria-hidden", "true"}}, "")
        .open("p")
        .leaf("strong", {{"class", "server-focus-caption"}}, "Fleet")
        .leaf("small", {{"class", "server-focus-status"}}, "")
        .close("p")
        .close("div");
    w.close("aside");
    w.open("main", {{"class", "server-route-main"}}).raw(children()).close("main");
    w.close("div");

    w.open("nav", {{"class", "server-mobile-nav"}, {"aria-label", "Halcyra server mobile navigation"}});
    nav_links(w, WORK, active);
    nav_links(w, TRACE, active);
    nav_links(w, MACHINE, active);
    nav_links(w, FOOTER, active);
    w.close("nav");

    w.open("div", {{"id", "hy-ppm"}, {"class", "hy-ppm"}, {"hidden"}});
    w.leaf("button", {{"type", "button"}, {"data-ppm-action", "copy-id"}}, "Copy id");
    w.leaf("button", {{"type", "button"}, {"data-ppm-action", "copy-url"}}, "Copy link");
    w.leaf("button", {{"type", "button"}, {"data-ppm-action", "open"}}, "Open");
    w.leaf("button", {{"type", "button"}, {"data-ppm-action", "copy-transcript"}}, "Copy transcript");
    w.leaf("button", {{"type", "button"}, {"data-ppm-action", "search-orvane"}}, "Search ORVANE");
    w.close("div");
    w.close("div");
    return w.take();
}

std::string escape_title(std::string_view title) {
    std::string out;
    for (char c : title) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.push_back(c);
    }
    return out;
}

std::string render_document(const DocumentParts& parts) {
    std::string body(parts.body);
    std::string frame = ServerFrame(
        parts.status, [&] { return "<div class=\"server-route-document\">" + body + "</div>"; }, parts.active);
    std::string d;
    d.reserve(frame.size() + app::assets_size() + 512);
    d += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    d += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    d += "<title>" + escape_title(parts.title) + "</title>\n";
    d += "<script>" + std::string(app::THEME_BOOT_JS) + "</script>\n";
    d += "<script>" + std::string(app::FOCUS_BOOT_JS) + "</script>\n";
    d += "<style>" + std::string(app::TOKENS_CSS) + "</style>\n";
    d += "<style>" + std::string(app::FONTS_CSS) + "</style>\n";
    d += "<style>" + std::string(app::CONSOLE_CSS) + "</style>\n";
    d += std::string(parts.head) + "\n";
    d += "</head>\n<body>\n";
    d += frame + "\n";
    d += "<script>" + std::string(app::THEME_TOGGLE_JS) + "</script>\n";
    d += "<script>" + std::string(app::CONSOLE_JS) + "</script>\n";
    d += std::string(parts.tail) + "\n";
    d += "</body>\n</html>\n";
    return d;
}

}  // namespace hy::web::chrome
