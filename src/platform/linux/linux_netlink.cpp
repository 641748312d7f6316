#include "linux_netlink.h"

#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "linux_sysfs.h"

namespace {

// The kernel fills a dump's datagrams up to what the reader last asked for, at most 32 KiB, or
// to the largest interface's message when that is larger: an interface with many alternative
// names makes one of 40 KiB and more. The receive buffer starts at 32 KiB and grows to the
// datagram that did not fit (MSG_TRUNC tells its length), up to 1 MiB.
constexpr std::size_t FIRST_BUFFER_SIZE = 32768;
constexpr std::size_t LARGEST_BUFFER_SIZE = 1024 * 1024;
// Grown for a large interface, the buffer stays grown for the process's later dumps: it is a
// capacity, not a fact of the machine.
std::size_t buffer_size = FIRST_BUFFER_SIZE;

// linux_netlink_expect's count, for the next dump.
std::size_t expected_links = 0;

// Refusals that mean "no such socket here" (a sandbox's filter or a security module), not a
// machine that could not be read.
bool refused(int error) { return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EPERM || error == EACCES; }

// A security module may allow the socket and still refuse the dump itself: SELinux checks its
// nlmsg_read permission on the request (sendto) and on the answer (recvmsg). That too leaves the
// interfaces to /sys/class/net, as a refused socket does.
constexpr int DUMP_REFUSED = 4;

int dump_outcome(int error) { return error == EPERM || error == EACCES ? DUMP_REFUSED : linux_read_outcome(error); }

// Netlink aligns messages and attributes to 4 bytes.
constexpr std::size_t align4(std::size_t size) { return (size + 3) & ~static_cast<std::size_t>(3); }

constexpr std::size_t HEADER_SIZE = align4(sizeof(nlmsghdr));
constexpr std::size_t INFO_SIZE = align4(sizeof(ifinfomsg));
constexpr std::size_t ATTRIBUTE_HEADER_SIZE = align4(sizeof(rtattr));

// A text attribute (terminated) of size bytes into text (capacity bytes): as much as fits,
// terminated, and its whole length without the terminator.
void copy_text(const std::uint8_t* data, std::size_t size, char* text, std::size_t capacity, std::uint32_t* length)
{
    const std::size_t without_end = size > 0 && data[size - 1] == '\0' ? size - 1 : size;
    const std::size_t kept = without_end < capacity ? without_end : capacity - 1;
    std::memcpy(text, data, kept);
    text[kept] = '\0';
    *length = static_cast<std::uint32_t>(without_end);
}

// Copies an attribute's value of size bytes into value (capacity bytes). Returns 0 when it does
// not fit.
int copy_value(const std::uint8_t* data, std::size_t size, std::uint8_t* value, std::size_t capacity,
               std::uint32_t* length)
{
    if (size > capacity) {
        return 0;
    }
    std::memcpy(value, data, size);
    *length = static_cast<std::uint32_t>(size);
    return 1;
}

// The attributes of one RTM_NEWLINK, its body (after the message header) of size bytes, into
// link. Returns 0 for a malformed message.
int read_link(const std::uint8_t* body, std::size_t size, LinuxLink* link)
{
    if (size < INFO_SIZE) {
        return 0;
    }
    ifinfomsg info{};
    std::memcpy(&info, body, sizeof info);
    std::memset(link, 0, sizeof *link);
    link->ifindex = info.ifi_index;
    link->type = info.ifi_type;
    link->has_address = true;  // an interface without IFLA_ADDRESS has one of length 0
    std::uint32_t name_length = 0;
    for (std::size_t at = INFO_SIZE; at + sizeof(rtattr) <= size;) {
        rtattr attribute{};
        std::memcpy(&attribute, body + at, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - at) {
            return 0;
        }
        const std::uint8_t* data = body + at + ATTRIBUTE_HEADER_SIZE;
        const std::size_t length = attribute.rta_len - ATTRIBUTE_HEADER_SIZE;
        int fits = 1;
        switch (attribute.rta_type) {
        case IFLA_IFNAME:
            fits = copy_value(data, length, reinterpret_cast<std::uint8_t*>(link->name), sizeof link->name,
                              &name_length);
            fits = fits != 0 && name_length > 0 && link->name[name_length - 1] == '\0' ? 1 : 0;
            break;
        case IFLA_ADDRESS:
            fits = copy_value(data, length, link->address, sizeof link->address, &link->address_length);
            break;
        case IFLA_PERM_ADDRESS:
            fits = copy_value(data, length, link->permanent, sizeof link->permanent, &link->permanent_length);
            break;
        case IFLA_PARENT_DEV_NAME:
            copy_text(data, length, link->parent, sizeof link->parent, &link->parent_length);
            break;
        case IFLA_PARENT_DEV_BUS_NAME:
            copy_text(data, length, link->parent_bus, sizeof link->parent_bus, &link->parent_bus_length);
            break;
        default:
            break;
        }
        if (fits == 0) {
            return 0;
        }
        at += align4(attribute.rta_len);
    }
    return link->name[0] != '\0' ? 1 : 0;
}

// One message of a datagram: its header, and its body after it.
struct Message {
    nlmsghdr header;
    const std::uint8_t* body;
    std::size_t body_size;
};

// The message at *at of a datagram of length bytes into *message, *at moved past it. Returns 1,
// 0 at the datagram's end, or -1 for a message that runs past the datagram.
int next_message(const std::uint8_t* bytes, std::size_t length, std::size_t* at, Message* message)
{
    if (*at + sizeof(nlmsghdr) > length) {
        return 0;
    }
    std::memcpy(&message->header, bytes + *at, sizeof message->header);
    if (message->header.nlmsg_len < HEADER_SIZE || message->header.nlmsg_len > length - *at) {
        return -1;
    }
    message->body = bytes + *at + HEADER_SIZE;
    message->body_size = message->header.nlmsg_len - HEADER_SIZE;
    *at += align4(message->header.nlmsg_len);
    return 1;
}

// The error number of an NLMSG_ERROR message into *number; false when its body is cut.
bool error_number(const Message& message, int* number)
{
    nlmsgerr error{};
    if (message.body_size < sizeof error) {
        return false;
    }
    std::memcpy(&error, message.body, sizeof error);
    *number = error.error < 0 ? -error.error : EIO;
    return true;
}

}  // namespace

int linux_parse_link_messages(const void* data, std::size_t length, std::uint32_t sequence, LinuxLink* links,
                              std::size_t capacity, std::size_t* count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    Message message{};
    int found = 0;
    while ((found = next_message(bytes, length, &at, &message)) > 0) {
        const nlmsghdr& header = message.header;
        if (header.nlmsg_seq != sequence) {
            continue;  // not the answer to this request
        }
        if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
            return LINUX_LINKS_CHANGED;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            return LINUX_READ_DONE;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            int number = 0;
            if (!error_number(message, &number)) {
                return linux_read_outcome(EBADMSG);
            }
            // An error in a dump is never "not there": the namespace has a list, if an empty one.
            return linux_read_outcome(number == ENOENT || number == ENOTDIR ? EIO : number);
        }
        if (header.nlmsg_type != RTM_NEWLINK) {
            continue;
        }
        LinuxLink link;
        if (read_link(message.body, message.body_size, &link) == 0) {
            return linux_read_outcome(EBADMSG);
        }
        if (*count < capacity) {
            links[*count] = link;
        }
        ++*count;
    }
    // A datagram ends with a whole message; anything left over was cut.
    return found == 0 && at >= length ? LINUX_READ_ABSENT : linux_read_outcome(EBADMSG);
}

namespace {

constexpr std::uint32_t SEQUENCE = 1;

std::uint64_t namespace_cookie = 0;

// One RTM_GETLINK request: for every link of the namespace (ifindex 0) or for one, without their
// statistics, which the layer never reads and which make up most of each answer.
struct LinkRequest {
    nlmsghdr header;
    ifinfomsg info;
    rtattr mask_attribute;
    std::uint32_t mask;
};

void make_link_request(LinkRequest* request, long ifindex, std::uint32_t sequence)
{
    *request = LinkRequest{};
    request->header.nlmsg_len = sizeof *request;
    request->header.nlmsg_type = RTM_GETLINK;
    request->header.nlmsg_flags = static_cast<std::uint16_t>(ifindex == 0 ? NLM_F_REQUEST | NLM_F_DUMP : NLM_F_REQUEST);
    request->header.nlmsg_seq = sequence;
    request->info.ifi_family = AF_UNSPEC;
    request->info.ifi_index = static_cast<int>(ifindex);
    request->mask_attribute.rta_type = IFLA_EXT_MASK;
    request->mask_attribute.rta_len = static_cast<unsigned short>(ATTRIBUTE_HEADER_SIZE + sizeof request->mask);
    request->mask = RTEXT_FILTER_SKIP_STATS;
}

// Sends count requests in one datagram; the kernel answers each in turn.
int send_link_requests(int sock, const LinkRequest* requests, std::size_t count)
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const std::size_t size = count * sizeof *requests;
    const int fault = linux_injected_fault("netlink send");
    if (fault != 0 ||
        sendto(sock, requests, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
            static_cast<ssize_t>(size)) {
        return dump_outcome(fault != 0 ? fault : errno);
    }
    return LINUX_READ_DONE;
}

int send_link_request(int sock, long ifindex)
{
    LinkRequest request;
    make_link_request(&request, ifindex, SEQUENCE);
    return send_link_requests(sock, &request, 1);
}

// The answer was cut: a datagram larger than the buffer, whose length is in *needed.
constexpr int ANSWER_TOO_LARGE = 5;

// Room for size bytes of datagrams: the reading buffer where they fit, a block of the heap where
// a datagram outgrew it; release_room gives a block back.
void* take_room(std::size_t size)
{
    return size <= LINUX_READING_BUFFER_SIZE ? linux_reading_buffer() : std::malloc(size);
}

void release_room(void* room)
{
    if (room != linux_reading_buffer()) {
        std::free(room);
    }
}

// Reads the answer's datagrams to the dump's end, or to the one interface asked for.
int receive_links(int sock, bool one, LinuxLink* links, std::size_t capacity, std::size_t* count,
                  std::size_t* needed)
{
    const std::size_t size = buffer_size;
    void* buffer = take_room(size);
    int outcome = buffer != nullptr ? LINUX_READ_ABSENT : linux_read_outcome(ENOMEM);
    while (outcome == LINUX_READ_ABSENT && !(one && *count > 0)) {
        iovec part{buffer, size};
        sockaddr_nl sender{};
        msghdr answer{};
        answer.msg_name = &sender;
        answer.msg_namelen = sizeof sender;
        answer.msg_iov = &part;
        answer.msg_iovlen = 1;
        const int fault = linux_injected_fault("netlink receive");
        // With MSG_TRUNC the call gives the datagram's whole length, even where it was cut.
        const ssize_t got = fault != 0 ? -1 : recvmsg(sock, &answer, MSG_TRUNC);
        if (got < 0 && fault == 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            outcome = dump_outcome(fault != 0 ? fault : errno);
        } else if ((answer.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(got) > size) {
            *needed = static_cast<std::size_t>(got);
            outcome = ANSWER_TOO_LARGE;
        } else if (got == 0 || sender.nl_pid != 0) {
            // Only the kernel answers a dump; a datagram from anyone else is no part of it.
            outcome = got == 0 ? linux_read_outcome(EPIPE) : LINUX_READ_ABSENT;
        } else {
            outcome = linux_parse_link_messages(buffer, static_cast<std::size_t>(got), SEQUENCE, links, capacity,
                                                count);
            if (outcome == LINUX_READ_ABSENT && !one && expected_links > 0 && *count >= expected_links) {
                outcome = LINUX_READ_DONE;
            }
        }
    }
    release_room(buffer);
    return one && outcome == LINUX_READ_ABSENT ? LINUX_READ_DONE : outcome;
}

// A netlink socket of the route family into *sock, and with_cookie, its namespace's cookie into
// *cookie (0 where the kernel tells none). LINUX_READ_ABSENT where the system refuses it.
int open_route_socket(bool with_cookie, int* sock, std::uint64_t* cookie)
{
    *cookie = 0;
    if (const int fault = linux_injected_fault("netlink socket"); fault != 0) {
        return refused(fault) ? LINUX_READ_ABSENT : linux_read_outcome(fault);
    }
    *sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (*sock < 0) {
        return refused(errno) ? LINUX_READ_ABSENT : linux_read_outcome(errno);
    }
    if (with_cookie) {
        std::uint64_t value = 0;
        socklen_t value_size = sizeof value;
        *cookie = getsockopt(*sock, SOL_SOCKET, SO_NETNS_COOKIE, &value, &value_size) == 0 && value_size == sizeof value
                      ? value
                      : 0;
    }
    return LINUX_READ_DONE;
}

// Grows *size (a power of two) to hold a datagram of needed bytes; false when it may not.
bool grow_for(std::size_t* size, std::size_t needed)
{
    if (needed > LARGEST_BUFFER_SIZE || needed <= *size) {
        return false;
    }
    while (*size < needed) {
        *size *= 2;
    }
    return true;
}

// Sends the request (ifindex 0: the dump) and reads its answer on a socket of its own, taken
// again with a larger buffer while a datagram did not fit. *cookie receives the socket's
// namespace cookie, where the kernel tells it.
int ask_links(long ifindex, LinuxLink* links, std::size_t capacity, std::size_t* count, std::uint64_t* cookie)
{
    int outcome = ANSWER_TOO_LARGE;
    while (outcome == ANSWER_TOO_LARGE) {
        *count = 0;
        int sock = -1;
        // The cookie proves what is kept for the next reading; a single reading keeps nothing.
        outcome = open_route_socket(ifindex == 0 && !linux_single_reading(), &sock, cookie);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        std::size_t needed = 0;
        outcome = send_link_request(sock, ifindex);
        if (outcome == LINUX_READ_DONE) {
            outcome = receive_links(sock, ifindex != 0, links, capacity, count, &needed);
        }
        close(sock);
        if (outcome == ANSWER_TOO_LARGE && !grow_for(&buffer_size, needed)) {
            return linux_read_outcome(EMSGSIZE);
        }
    }
    if (outcome == DUMP_REFUSED) {
        *count = 0;
        return LINUX_READ_ABSENT;
    }
    return outcome;
}

// The requests for several interfaces by index go out in batches of this many, and their answers
// (one datagram each) are read up to this many at a time.
constexpr std::size_t REQUEST_BATCH = 8;
constexpr std::size_t ANSWER_SLOTS = 8;
// One answer's room, grown to the largest answer seen (an interface with many alternative names),
// up to the largest receive buffer; the slots of one read stay within ANSWERS_BLOCK where they can.
constexpr std::size_t FIRST_ANSWER_SIZE = 4096;
constexpr std::size_t ANSWERS_BLOCK = 64 * 1024;
std::size_t answer_size = FIRST_ANSWER_SIZE;

// The answers in one datagram to the requests numbered first + 1 to first + n (their sequence
// numbers), each into links[sequence - 1]; *answered counts them.
int parse_answers(const std::uint8_t* bytes, std::size_t length, std::size_t first, std::size_t n, LinuxLink* links,
                  std::size_t* answered)
{
    std::size_t at = 0;
    Message message{};
    int found = 0;
    while ((found = next_message(bytes, length, &at, &message)) > 0) {
        const nlmsghdr& header = message.header;
        if (header.nlmsg_seq <= first || header.nlmsg_seq > first + n) {
            continue;  // not an answer to these requests
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            int number = 0;
            if (!error_number(message, &number)) {
                return linux_read_outcome(EBADMSG);
            }
            // No such device: the interface went since it was listed.
            return number == ENODEV ? LINUX_LINKS_CHANGED : dump_outcome(number == ENOENT ? EIO : number);
        }
        if (header.nlmsg_type != RTM_NEWLINK) {
            continue;
        }
        if (read_link(message.body, message.body_size, &links[header.nlmsg_seq - 1]) == 0) {
            return linux_read_outcome(EBADMSG);
        }
        ++*answered;
    }
    return found == 0 ? LINUX_READ_DONE : linux_read_outcome(EBADMSG);
}

// Whether recvmmsg was found refused (a sandbox's filter that allows recvmsg alone, or a system
// without it): then each datagram is read on its own.
bool one_by_one = false;

// Reads up to slots datagrams into messages, several a call: every answer is queued when the
// requests are sent, so after the first none is waited for. Returns how many, or -1 with errno.
int receive_datagrams(int sock, mmsghdr* messages, std::size_t slots)
{
    if (!one_by_one) {
        const int got = recvmmsg(sock, messages, static_cast<unsigned>(slots), MSG_TRUNC | MSG_WAITFORONE, nullptr);
        if (got >= 0 || (errno != ENOSYS && errno != EPERM && errno != EACCES)) {
            return got;
        }
        one_by_one = true;
    }
    const ssize_t got = recvmsg(sock, &messages[0].msg_hdr, MSG_TRUNC);
    if (got < 0) {
        return -1;
    }
    messages[0].msg_len = static_cast<unsigned>(got);
    return 1;
}

// Reads the answers to the requests numbered first + 1 to first + n, several datagrams a call.
int receive_answers(int sock, std::size_t first, std::size_t n, LinuxLink* links, std::size_t* needed)
{
    std::size_t slots = n < ANSWER_SLOTS ? n : ANSWER_SLOTS;
    while (slots > 1 && slots * answer_size > ANSWERS_BLOCK) {
        --slots;
    }
    const std::size_t slot_size = answer_size;
    auto* buffer = static_cast<std::uint8_t*>(take_room(slots * slot_size));
    if (buffer == nullptr) {
        return linux_read_outcome(ENOMEM);
    }
    std::size_t answered = 0;
    int outcome = LINUX_READ_DONE;
    while (outcome == LINUX_READ_DONE && answered < n) {
        mmsghdr messages[ANSWER_SLOTS] = {};
        iovec parts[ANSWER_SLOTS];
        sockaddr_nl senders[ANSWER_SLOTS] = {};
        for (std::size_t i = 0; i < slots; ++i) {
            parts[i] = iovec{buffer + i * slot_size, slot_size};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int fault = linux_injected_fault("netlink receive");
        const int got = fault != 0 ? -1 : receive_datagrams(sock, messages, slots);
        if (got < 0 && fault == 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            const int error = got == 0 ? EPIPE : fault != 0 ? fault : errno;
            // The socket's queue overflowed and an answer was dropped: the reading starts afresh
            // with the dump, whose answers the kernel sends one by one.
            outcome = error == ENOBUFS ? LINUX_LINKS_CHANGED : dump_outcome(error);
            break;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) && outcome == LINUX_READ_DONE; ++i) {
            const std::size_t length = messages[i].msg_len;
            if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || length > slot_size) {
                *needed = length;
                outcome = ANSWER_TOO_LARGE;
            } else if (senders[i].nl_pid == 0) {
                outcome = parse_answers(buffer + i * slot_size, length, first, n, links, &answered);
            }
        }
    }
    release_room(buffer);
    return outcome;
}

bool parents_told_by_kernel()
{
    utsname system{};
    if (uname(&system) != 0) {
        return false;
    }
    char* end = nullptr;
    const long major = std::strtol(system.release, &end, 10);
    const long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return major > 5 || (major == 5 && minor >= 17);
}

}  // namespace

void linux_netlink_expect(std::size_t listed) { expected_links = listed; }

int linux_netlink_links(LinuxLink* links, std::size_t capacity, std::size_t* count)
{
    return ask_links(0, links, capacity, count, &namespace_cookie);
}

int linux_netlink_link(long ifindex, LinuxLink* link)
{
    if (ifindex <= 0) {
        return LINUX_LINKS_CHANGED;
    }
    std::size_t count = 0;
    std::uint64_t cookie = 0;
    const int outcome = ask_links(ifindex, link, 1, &count, &cookie);
    // No such device: it went since its index was read.
    if (outcome == LINUX_READ_FAILED && linux_read_error() == ENODEV) {
        return LINUX_LINKS_CHANGED;
    }
    return outcome == LINUX_READ_DONE && count != 1 ? LINUX_LINKS_CHANGED : outcome;
}

int linux_netlink_refresh(const long* indexes, std::size_t count, LinuxLink* links, std::uint64_t* cookie)
{
    int outcome = ANSWER_TOO_LARGE;
    while (outcome == ANSWER_TOO_LARGE) {
        int sock = -1;
        outcome = open_route_socket(true, &sock, cookie);
        if (outcome != LINUX_READ_DONE) {
            return outcome;
        }
        std::size_t needed = 0;
        for (std::size_t first = 0; first < count && outcome == LINUX_READ_DONE; first += REQUEST_BATCH) {
            const std::size_t n = count - first < REQUEST_BATCH ? count - first : REQUEST_BATCH;
            LinkRequest requests[REQUEST_BATCH];
            for (std::size_t i = 0; i < n; ++i) {
                if (indexes[first + i] <= 0) {
                    close(sock);
                    return LINUX_LINKS_CHANGED;
                }
                make_link_request(&requests[i], indexes[first + i], static_cast<std::uint32_t>(first + i + 1));
            }
            outcome = send_link_requests(sock, requests, n);
            if (outcome == LINUX_READ_DONE) {
                outcome = receive_answers(sock, first, n, links, &needed);
            }
        }
        close(sock);
        if (outcome == ANSWER_TOO_LARGE && !grow_for(&answer_size, needed)) {
            return linux_read_outcome(EMSGSIZE);
        }
    }
    return outcome == DUMP_REFUSED ? LINUX_READ_ABSENT : outcome;
}

bool linux_kernel_tells_parents()
{
    // The running kernel is the process's for its whole life, so its answer is kept. Not as a
    // function-local static: its guard would tie the library to a C library newer than its
    // baseline (__libc_single_threaded). Two threads that ask at once both get the same answer.
    static std::atomic<int> told{0};  // 0: not asked yet, 1: no, 2: yes
    int answer = told.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = parents_told_by_kernel() ? 2 : 1;
        told.store(answer, std::memory_order_relaxed);
    }
    return answer == 2;
}

int linux_ethtool_permanent_address(const char* name, std::uint8_t* address, std::uint32_t capacity,
                                    std::uint32_t* length_read)
{
    *length_read = 0;
    const std::size_t length = std::strlen(name);
    if (length >= IFNAMSIZ) {
        return LINUX_READ_ABSENT;
    }
    if (const int fault = linux_injected_fault("socket"); fault != 0) {
        return linux_read_outcome(fault);
    }
    // The request reaches the interfaces through any socket of the namespace.
    int sock = -1;
    for (const int family : {AF_UNIX, AF_INET, AF_INET6}) {
        sock = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock >= 0 || !refused(errno)) {
            break;
        }
    }
    if (sock < 0) {
        return linux_read_outcome(errno);
    }
    alignas(ethtool_perm_addr) unsigned char request[sizeof(ethtool_perm_addr) + MAX_HARDWARE_ADDRESS] = {};
    const std::uint32_t command = ETHTOOL_GPERMADDR;
    std::uint32_t size = MAX_HARDWARE_ADDRESS;
    std::memcpy(request + offsetof(ethtool_perm_addr, cmd), &command, sizeof command);
    std::memcpy(request + offsetof(ethtool_perm_addr, size), &size, sizeof size);
    ifreq interface {};
    std::memcpy(interface.ifr_name, name, length + 1);
    interface.ifr_data = reinterpret_cast<char*>(request);
    const int fault = linux_injected_fault(name);
    const int result = fault != 0 ? -1 : ioctl(sock, SIOCETHTOOL, &interface);
    const int error = fault != 0 ? fault : errno;
    close(sock);
    if (result < 0) {
        // A driver without the request, or a system without it at all (qemu-user does not pass
        // it on to the host's kernel), reports no permanent address; the current one then
        // stands. No such device is no such interface in this namespace.
        if (error == ENODEV) {
            return LINUX_LINKS_CHANGED;
        }
        const bool unreported = error == EOPNOTSUPP || error == EINVAL || error == ENXIO || error == ENOSYS;
        return unreported ? LINUX_READ_ABSENT : linux_read_outcome(error);
    }
    std::memcpy(&size, request + offsetof(ethtool_perm_addr, size), sizeof size);
    if (size > MAX_HARDWARE_ADDRESS) {
        return LINUX_READ_ABSENT;
    }
    std::memcpy(address, request + offsetof(ethtool_perm_addr, data), size < capacity ? size : capacity);
    *length_read = size;
    return LINUX_READ_DONE;
}

std::uint64_t linux_netlink_namespace_cookie() { return namespace_cookie; }
