// Small helpers the tests share for records and report text.
#pragma once

#include <cstddef>
#include <sstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// A source of records for the record readers: the lines in turn, then end
// of file.  `next` tells how many were taken.
struct Records {
    std::vector<std::string> lines;
    std::size_t next = 0;
    bool operator()(std::string& r) {
        if (next >= lines.size()) return false;
        r = lines[next++];
        return true;
    }
};

// The text of an input file: each line with the CR LF the examples have.
inline std::string lines(std::initializer_list<std::string> ls) {
    std::string s;
    for (const auto& l : ls) s += l + "\r\n";
    return s;
}

// The lines of a report, without their CR LF or LF.
inline std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

// How often `what` occurs in `s`, overlapping occurrences included.
inline int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

}  // namespace testing_support
