// The matcher API: an expression, the groups of its last search, substitution (Template.cpp) and
// replace-all, over the machine in Vm.cpp.
#include "pattern/Template.hpp"
#include "pattern/Vm.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <memory>

namespace tw::pattern {

namespace {
const char* const kExecEmpty = "TRegExpr(exec): Not Assigned Expression Property";
}

// The state of the last search. Group n lies from caps[2n] to caps[2n + 1], with kNpos for a group
// that took no part. subject is only a view: the caller's text must stay alive and unchanged as
// long as groups are read.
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
        // Compiled on first use, so a faulty pattern throws from Exec, Replace or SubExprCount and
        // not from SetExpression.
        if (!program)
            program = cache ? cache->Get(expression) : Compile(expression);
        return *program;
    }
    // Call only after a successful search. With 2 groups, slots is 6: caps[0] to caps[5] are
    // copied and the rest set to kNpos, so groups the pattern lacks read as unset.
    void Keep(const Program& prog) {
        const int slots = 2 * (prog.groups + 1);
        std::copy(vm.caps, vm.caps + slots, caps);
        std::fill(caps + slots, caps + kSlots, kNpos);
    }
    // Replace's loop: 'fill(out)' appends the replacement of the match just kept.
    template <typename Fill> std::string ReplaceEach(std::string_view text, Fill&& fill);
    // An unset group and one that matched empty text both give an empty view; MatchPos tells them
    // apart, with -1 for the unset one.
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
    // Cleared before Prog, which may throw: after an error or a failed search no group of an
    // earlier match remains.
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

std::string Matcher::Substitute(std::string_view tmpl) const {
    std::string out;
    out.reserve(tmpl.size());
    Template(tmpl).AppendTo(out, *this);
    return out;
}

template <typename Fill> std::string Matcher::Impl::ReplaceEach(std::string_view text, Fill&& fill) {
    Clear();
    subject = text;
    const Program& prog = Prog();
    const std::size_t n = text.size();
    std::size_t pos = 0;
    // Each search gets the whole text and a start offset, not a cut-off rest, so the positions in
    // caps fit subject throughout.
    if (!vm.Search(prog, text, 0))
        return std::string(text);
    std::string out;
    out.reserve(n);
    do {
        Keep(prog);
        const std::size_t ms = vm.caps[0], me = vm.caps[1];
        out.append(text.data() + pos, ms - pos);
        fill(out);
        // An empty match must still move on, or the next search would find it again. The byte
        // behind it is copied and stepped over: replacing x* by "-" in "ab" gives "-a-b-", the
        // last "-" coming from the search at pos = n.
        if (me == ms) {
            if (ms < n)
                out += text[ms];
            pos = ms + 1;
        } else {
            pos = me;
        }
    } while (pos <= n && vm.Search(prog, text, pos));
    // After an empty match at the end pos is n + 1, and n - pos would wrap without this test.
    if (pos < n)
        out.append(text.data() + pos, n - pos);
    return out;
}

std::string Matcher::Replace(std::string_view subject, std::string_view replacement, bool useSubstitution) {
    if (useSubstitution)
        return Replace(subject, Template(replacement));
    return impl_->ReplaceEach(subject, [&](std::string& out) { out.append(replacement); });
}

std::string Matcher::Replace(std::string_view subject, const Template& replacement) {
    const Impl& impl = *impl_;
    // Expand runs right after Keep, so the lookup sees the groups of the match being replaced.
    return impl_->ReplaceEach(
        subject, [&](std::string& out) { replacement.Expand(out, [&](int group) { return impl.Group(group); }); });
}

bool Test(std::string_view pattern, std::string_view subject, ProgramCache* cache) {
    auto program = cache ? cache->Get(pattern) : Compile(pattern);
    // One machine per thread, reused from call to call, so concurrent callers share no search
    // state.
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
