// The matcher API: an expression, the groups of its last search, substitution templates and
// replace-all, over the machine in Vm.cpp.
#include "pattern/Vm.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <memory>

namespace tw::pattern {

namespace {
const char* const kExecEmpty = "TRegExpr(exec): Not Assigned Expression Property";
}

struct Matcher::Impl {
    ProgramCache* cache = nullptr;
    std::string expression;
    std::shared_ptr<const Program> program;
    Vm vm;
    std::size_t caps[kSlots];
    std::string_view subject;

    Impl() { Clear(); }
    void Clear() { std::fill(std::begin(caps), std::end(caps), kNpos); }
    const Program& Prog() {
        if (expression.empty())
            throw Error(kExecEmpty);
        if (!program)
            program = cache ? cache->Get(expression) : Compile(expression);
        return *program;
    }
    void Keep(const Program& prog) {
        const int slots = 2 * (prog.groups + 1);
        std::copy(vm.caps, vm.caps + slots, caps);
        std::fill(caps + slots, caps + kSlots, kNpos);
    }
    void AppendSubstitute(std::string& out, std::string_view tmpl) const;
    std::string_view Group(long n) const {
        if (n < 0 || n > kMaxGroups || caps[2 * n] == kNpos)
            return {};
        return subject.substr(caps[2 * n], caps[2 * n + 1] - caps[2 * n]);
    }
};

Matcher::Matcher(ProgramCache* cache) : impl_(std::make_unique<Impl>()) {
    impl_->cache = cache;
}
Matcher::~Matcher() = default;

void Matcher::SetExpression(std::string_view pattern) {
    if (pattern == impl_->expression && impl_->program)
        return;
    impl_->expression.assign(pattern);
    impl_->program.reset();
}

const std::string& Matcher::Expression() const {
    return impl_->expression;
}

bool Matcher::Exec(std::string_view subject) {
    impl_->Clear();
    impl_->subject = subject;
    const Program& prog = impl_->Prog();
    if (!impl_->vm.Search(prog, subject, 0))
        return false;
    impl_->Keep(prog);
    return true;
}

std::string_view Matcher::Match(int n) const {
    return impl_->Group(n);
}

std::ptrdiff_t Matcher::MatchPos(int n) const {
    if (n < 0 || n > kMaxGroups || impl_->caps[2 * n] == kNpos)
        return -1;
    return static_cast<std::ptrdiff_t>(impl_->caps[2 * n]);
}

std::ptrdiff_t Matcher::MatchLen(int n) const {
    if (n < 0 || n > kMaxGroups || impl_->caps[2 * n] == kNpos)
        return 0;
    return static_cast<std::ptrdiff_t>(impl_->caps[2 * n + 1] - impl_->caps[2 * n]);
}

int Matcher::SubExprCount() {
    return impl_->Prog().groups;
}

std::size_t Matcher::ErrorFreeBelow() {
    return Vm::ErrorFreeBelow(impl_->Prog());
}

void Matcher::Impl::AppendSubstitute(std::string& out, std::string_view t) const {
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '\\') {
            if (i + 1 < n) {
                out += t[i + 1];
                i += 2;
            } else {
                out += '\\';
                ++i;
            }
            continue;
        }
        if (c != '$' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char d = t[i + 1];
        if (d >= '0' && d <= '9') {
            long g = 0;
            std::size_t j = i + 1;
            while (j < n && t[j] >= '0' && t[j] <= '9') {
                if (g <= kMaxGroups) // anything above 14 is empty; stop growing
                    g = g * 10 + (t[j] - '0');
                ++j;
            }
            out += Group(g);
            i = j;
            continue;
        }
        if (d == '&') {
            out += Group(0);
            i += 2;
            continue;
        }
        if (d == '{') {
            std::size_t j = i + 2;
            if (j + 1 < n && t[j] == '&' && t[j + 1] == '}') {
                out += Group(0);
                i = j + 2;
                continue;
            }
            long g = 0;
            std::size_t k = j;
            while (k < n && t[k] >= '0' && t[k] <= '9') {
                if (g <= kMaxGroups)
                    g = g * 10 + (t[k] - '0');
                ++k;
            }
            if (k > j && k < n && t[k] == '}') {
                out += Group(g);
                i = k + 1;
                continue;
            }
        }
        out += '$'; // begins no reference: stands for itself
        ++i;
    }
}

std::string Matcher::Substitute(std::string_view tmpl) const {
    std::string out;
    out.reserve(tmpl.size());
    impl_->AppendSubstitute(out, tmpl);
    return out;
}

std::string Matcher::Replace(std::string_view subject, std::string_view replacement, bool useSubstitution) {
    impl_->Clear();
    impl_->subject = subject;
    const Program& prog = impl_->Prog();
    Vm& vm = impl_->vm;
    const std::size_t n = subject.size();
    std::size_t pos = 0;
    if (!vm.Search(prog, subject, 0))
        return std::string(subject);
    std::string out;
    out.reserve(n);
    do {
        impl_->Keep(prog);
        const std::size_t ms = vm.caps[0], me = vm.caps[1];
        out.append(subject.data() + pos, ms - pos);
        if (useSubstitution)
            impl_->AppendSubstitute(out, replacement);
        else
            out.append(replacement);
        if (me == ms) {
            if (ms < n)
                out += subject[ms];
            pos = ms + 1;
        } else {
            pos = me;
        }
    } while (pos <= n && vm.Search(prog, subject, pos));
    if (pos < n)
        out.append(subject.data() + pos, n - pos);
    return out;
}

bool Test(std::string_view pattern, std::string_view subject, ProgramCache* cache) {
    auto program = cache ? cache->Get(pattern) : Compile(pattern);
    thread_local Vm vm;
    return vm.Search(*program, subject, 0);
}

std::string ReplaceAll(std::string_view pattern, std::string_view subject, std::string_view replacement,
                       bool useSubstitution, ProgramCache* cache) {
    Matcher m(cache);
    m.SetExpression(pattern);
    return m.Replace(subject, replacement, useSubstitution);
}

} // namespace tw::pattern
