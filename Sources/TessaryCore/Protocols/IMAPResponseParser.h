// The pure half of the IMAP client: functions over complete responses (lines plus the literals
// they announced), tested with tables of recorded server lines and no socket.
#pragma once

#include "Protocols/IMAPFetchedMessage.h"
#include "Protocols/IMAPMailboxInfo.h"
#include "Protocols/IMAPResponseItem.h"
#include "Protocols/IMAPSelectStatus.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct IMAPResponseParser {
    IMAPResponseParser() = delete;

    // Largest literal the client follows (100 MiB).
    static constexpr std::int64_t maxLiteralLength = 104857600;

    // The length of the literal a physical line announces at its end ("{n}" or "{n+}"), or none
    // for continuation requests, status responses and braces inside quoted strings.
    static std::optional<std::int64_t> trailingLiteralLength(std::string_view line);

    // IMAP quoted string (RFC 3501 "quoted"); CR, LF and NUL are dropped.
    static std::string quote(std::string_view text);

    // Capability names (upper case) of an untagged CAPABILITY response or a [CAPABILITY ...] code.
    static std::vector<std::string> capabilityNames(std::string_view line);

    // The rest of `line` after "<tag> " when it is the completion of that tag (case-sensitive).
    static std::optional<std::string_view> taggedRest(std::string_view line, std::string_view tag);
    // True when the status word of a completion's rest is OK (any case).
    static bool isOK(std::string_view rest);

    // RFC 3501 mailbox-list: one untagged LIST response, or none.
    static std::optional<IMAPMailboxInfo> parseListLine(std::string_view line, const std::vector<Bytes>& literals);

    // EXISTS, UIDVALIDITY and UIDNEXT of a SELECT or EXAMINE reply.
    static IMAPSelectStatus parseSelectStatus(const std::vector<IMAPResponseItem>& responses);

    // UIDs of the "* SEARCH" lines that pass `keep`, ascending (duplicates stay).
    template <typename Predicate>
    static std::vector<std::uint32_t> parseSearchUIDs(const std::vector<IMAPResponseItem>& responses, Predicate keep) {
        std::vector<std::uint32_t> uids;
        for (const auto& response : responses)
            for (std::uint32_t uid : searchLineUIDs(response.line))
                if (keep(uid))
                    uids.push_back(uid);
        std::stable_sort(uids.begin(), uids.end());
        return uids;
    }
    static std::vector<std::uint32_t> searchLineUIDs(std::string_view line);

    // UID -> (read, starred) of a UID FETCH (UID FLAGS) reply.
    static std::map<std::uint32_t, IMAPFlagState> parseFlagResponses(const std::vector<IMAPResponseItem>& responses);

    // Section names of the bodies the client fetches: BODY[] and BODY[HEADER.FIELDS (...)].
    static constexpr std::string_view wholeMessageSection = "";
    static constexpr std::string_view headerFieldsSection = "HEADER.FIELDS";

    // The messages of a FETCH reply, merged by UID in order of first appearance; a message's
    // data is the literal of its BODY[`section`] attribute. Takes the responses by value so the
    // literals move into the result instead of being copied.
    static std::vector<IMAPFetchedMessage> parseFetchResponses(std::vector<IMAPResponseItem> responses,
                                                               std::string_view section);

    // An upper-cased untagged line that announces a change while idling.
    static bool isIdleChangeLine(std::string_view upperCasedLine);

    // Pieces of the grammar, exposed for the tables.
    // "UID <digits>" after a word boundary, anywhere in the line.
    static std::optional<std::uint32_t> findUID(std::string_view line);
    // "RFC822.SIZE <digits>" anywhere in the line; 0 when absent or unparsable.
    static std::int64_t findSize(std::string_view line);
    // The lower-cased words of the first "FLAGS (...)" list.
    static std::set<std::string> findFlags(std::string_view line);
    // "* <n> FETCH (" at the start of the line.
    static bool isFetchResponse(std::string_view line);
    // Index into the item's literals of the data of its BODY[`section`] attribute (`section`
    // compared by its name, the part before any header list, ignoring case); none when the
    // attribute is absent, is not a literal, or the list cannot be read up to it.
    static std::optional<std::size_t> bodyLiteralIndex(std::string_view line, std::string_view section);
};

} // namespace tessary
