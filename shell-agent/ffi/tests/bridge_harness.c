/* Loads libhalcyra_bridge with dlopen and checks its interface byte for
 * byte against a fake multiplexer daemon on a Unix socket. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "halcyra_bridge.h"

static int failures = 0;
#define CHECK(cond, ...)                                     \
    do {                                                     \
        if (!(cond)) {                                       \
            failures++;                                      \
            fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                    \
            fprintf(stderr, "\n");                           \
        }                                                    \
    } while (0)

static void* lib;
static void* sym(const char* name) {
    void* p = dlsym(lib, name);
    if (!p) {
        fprintf(stderr, "missing symbol %s\n", name);
        exit(1);
    }
    return p;
}

/* ---- the fake daemon ---- */

static char sock_path[96];
static int listen_fd = -1;

static const char* STATUS_REPLY =
    "{\"status\":\"Status\",\"payload\":{\"service_name\":\"a\",\"name\":\"srv\",\"server_status\":{\"Failed\":\"x\\\"y\"},"
    "\"status_text\":\"t\",\"level\":\"Error\",\"restarts\":3,\"connected_clients\":0,\"active_clients\":0,"
    "\"max_active_clients\":2,\"pending_requests\":4294967301,\"cached_initialize\":false,\"initializing\":false,"
    "\"queue_depth\":9,\"max_request_bytes\":1,\"heartbeat\":{\"enabled\":false,\"total_success\":0,"
    "\"total_failures\":0,\"consecutive_failures\":0},\"uptime_ms\":1,\"in_backoff\":false,\"restart_backoff_ms\":0,"
    "\"restart_backoff_max_ms\":0,\"max_restarts\":1}}\n";

static void write_all(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, s, n, MSG_NOSIGNAL);
        if (w <= 0) return;
        s += w;
        n -= (size_t)w;
    }
}

static void* daemon_main(void* arg) {
    (void)arg;
    for (;;) {
        int fd = accept(listen_fd, NULL, NULL);
        if (fd < 0) return NULL;
        char line[4096];
        size_t n = 0;
        char c;
        while (n + 1 < sizeof line && recv(fd, &c, 1, 0) == 1 && c != '\n') line[n++] = c;
        line[n] = 0;
        if (strcmp(line, "{\"cmd\":\"GetStatus\"}") == 0) {
            write_all(fd, STATUS_REPLY, strlen(STATUS_REPLY));
        } else if (strcmp(line, "{\"cmd\":\"RouteSnapshot\"}") == 0) {
            const char* r = "{\"status\":\"Routes\",\"payload\":[{\"client\":\"claude\",\"server\":\"s\",\"status\":\"up\"}]}\n";
            write_all(fd, r, strlen(r));
        } else if (strcmp(line, "{\"cmd\":\"Verify\",\"args\":{\"client_kind\":\"claude\"}}") == 0) {
            const char* r =
                "{\"status\":\"VerifyResult\",\"payload\":{\"ok\":false,\"non_mux_servers\":["
                "{\"client\":\"c\",\"path\":\"p\",\"line\":1,\"server_name\":\"a\"},"
                "{\"client\":\"c\",\"path\":\"p\",\"line\":2,\"server_name\":\"b\"},"
                "{\"client\":\"c\",\"path\":\"p\",\"line\":3,\"server_name\":\"d\"}]}}\n";
            write_all(fd, r, strlen(r));
        } else if (strstr(line, "\"RestartService\"") && strstr(line, "\"slow\"")) {
            usleep(1500 * 1000);
        } else if (strstr(line, "\"RestartService\"") && strstr(line, "\"bad\"")) {
            const char* r = "{\"payload\":\"no such service\",\"status\":\"Error\"}\n";
            write_all(fd, r, strlen(r));
        } else if (strstr(line, "\"RestartService\"")) {
            const char* r = "{\"status\":\"Ok\"}\n";
            write_all(fd, r, strlen(r));
        } else if (strcmp(line, "{\"cmd\":\"Subscribe\"}") == 0) {
            const char* head = "{\"status\":\"Ok\"}\n{\"type\":\"StateChange\",\"payload\":{\"service\":\"s\",\"from\":\"a\",\"to\":\"b\"}}\r\n";
            write_all(fd, head, strlen(head));
            char* big = malloc(20001);
            memset(big, 'e', 20000);
            big[20000] = '\n';
            write_all(fd, big, 20001);
            free(big);
        }
        close(fd);
    }
}

/* ---- driving futures ---- */

static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
static int woken = -1;

static void continuation(uint64_t data, int8_t poll_result) {
    (void)data;
    pthread_mutex_lock(&mu);
    woken = poll_result;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&mu);
}

typedef void (*poll_fn)(uint64_t, HyFutureContinuation, uint64_t);

static void drive(uint64_t handle, poll_fn poll) {
    for (;;) {
        pthread_mutex_lock(&mu);
        woken = -1;
        pthread_mutex_unlock(&mu);
        poll(handle, continuation, 7);
        pthread_mutex_lock(&mu);
        while (woken < 0) pthread_cond_wait(&cv, &mu);
        int r = woken;
        pthread_mutex_unlock(&mu);
        if (r == 0) return;
    }
}

static HyBuffer (*from_bytes)(const uint8_t*, int32_t, HyCallStatus*);
static void (*buffer_free)(HyBuffer, HyCallStatus*);

static HyBuffer text_buf(const char* s) {
    HyCallStatus st = {0};
    return from_bytes((const uint8_t*)s, (int32_t)strlen(s), &st);
}
static HyBuffer bytes_buf(const uint8_t* b, int32_t n) {
    HyCallStatus st = {0};
    return from_bytes(b, n, &st);
}

static int same(HyBuffer b, const uint8_t* want, size_t n) { return b.len == n && (n == 0 || memcmp(b.data, want, n) == 0); }

static void dump(const char* what, HyBuffer b) {
    fprintf(stderr, "%s (%llu bytes):", what, (unsigned long long)b.len);
    for (uint64_t i = 0; i < b.len && i < 80; i++) fprintf(stderr, " %02x", b.data[i]);
    fprintf(stderr, "\n");
}

/* Appends a serialised text. */
static size_t put_text(uint8_t* out, const char* s) {
    uint32_t n = (uint32_t)strlen(s);
    out[0] = (uint8_t)(n >> 24);
    out[1] = (uint8_t)(n >> 16);
    out[2] = (uint8_t)(n >> 8);
    out[3] = (uint8_t)n;
    memcpy(out + 4, s, n);
    return 4 + n;
}

/* Runs a buffer-returning future to its end. */
static HyBuffer run_buffer(uint64_t h, HyCallStatus* st) {
    poll_fn poll = (poll_fn)sym("halcyra_bridge_future_poll_buffer");
    HyBuffer (*complete)(uint64_t, HyCallStatus*) = (HyBuffer(*)(uint64_t, HyCallStatus*))sym("halcyra_bridge_future_complete_buffer");
    void (*release)(uint64_t) = (void (*)(uint64_t))sym("halcyra_bridge_future_free_buffer");
    drive(h, poll);
    memset(st, 0, sizeof *st);
    HyBuffer b = complete(h, st);
    release(h);
    return b;
}

static void run_void(uint64_t h, HyCallStatus* st) {
    poll_fn poll = (poll_fn)sym("halcyra_bridge_future_poll_void");
    void (*complete)(uint64_t, HyCallStatus*) = (void (*)(uint64_t, HyCallStatus*))sym("halcyra_bridge_future_complete_void");
    void (*release)(uint64_t) = (void (*)(uint64_t))sym("halcyra_bridge_future_free_void");
    drive(h, poll);
    memset(st, 0, sizeof *st);
    complete(h, st);
    release(h);
}

/* ---- the event callback ---- */

static int released = 0;
static int events = 0;
static size_t event_len[8];
static char first_events[3][256];
static char error_text[256];

static void cb_free(uint64_t handle) {
    (void)handle;
    pthread_mutex_lock(&mu);
    released++;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&mu);
}
static uint64_t cb_clone(uint64_t handle) { return handle; }
static void cb_event(uint64_t handle, HyBuffer text, void* ret, HyCallStatus* st) {
    (void)handle;
    (void)ret;
    st->code = 0;
    pthread_mutex_lock(&mu);
    if (events < 8) event_len[events] = text.len;
    if (events < 3) snprintf(first_events[events], sizeof first_events[0], "%.*s", (int)(text.len < 200 ? text.len : 200), text.data);
    events++;
    pthread_mutex_unlock(&mu);
    HyCallStatus s = {0};
    buffer_free(text, &s);
}
static void cb_error(uint64_t handle, HyBuffer text, void* ret, HyCallStatus* st) {
    (void)handle;
    (void)ret;
    st->code = 0;
    pthread_mutex_lock(&mu);
    snprintf(error_text, sizeof error_text, "%.*s", (int)text.len, text.data);
    pthread_mutex_unlock(&mu);
    HyCallStatus s = {0};
    buffer_free(text, &s);
}

static void wait_released(int n) {
    pthread_mutex_lock(&mu);
    while (released < n) pthread_cond_wait(&cv, &mu);
    pthread_mutex_unlock(&mu);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bridge_harness <libhalcyra_bridge.so>\n");
        return 2;
    }
    char dir[] = "/tmp/bridge-harness-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    snprintf(sock_path, sizeof sock_path, "%s/mux.sock", dir);
    /* No outside programs for the snapshot. */
    setenv("HALCYRA_MCP_PROCESS_SCAN", "", 1);
    setenv("HALCYRA_TAILSCALE_STATUS_JSON", "{\"Peer\":{}}", 1);
    setenv("HALCYRA_ORVANE_HEALTH_JSON", "{}", 1);
    setenv("HALCYRA_DISK_HEALTH_JSON", "{\"paths\":[],\"ulimit_unlimited\":true}", 1);
    unsetenv("HALCYRA_MUX_SOCKET");

    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    from_bytes = (HyBuffer(*)(const uint8_t*, int32_t, HyCallStatus*))sym("halcyra_bridge_buffer_from_bytes");
    buffer_free = (void (*)(HyBuffer, HyCallStatus*))sym("halcyra_bridge_buffer_free");
    CHECK(((uint32_t(*)(void))sym("halcyra_bridge_contract_version"))() == 30, "contract version");
    const char* checksums[] = {"get_recent_logs", "get_routes", "get_server_status", "init_runtime",
                               "load_mission_control_snapshot", "load_mission_control_snapshot_at", "load_run_detail",
                               "load_run_detail_at", "restart_service", "subscribe_events", "verify_client",
                               "eventcallback_on_event", "eventcallback_on_error"};
    for (int i = 0; i < 13; i++) {
        char name[128];
        snprintf(name, sizeof name, "halcyra_bridge_checksum_%s", checksums[i]);
        CHECK(((uint16_t(*)(void))sym(name))() != 0, "checksum %s", checksums[i]);
    }
    CHECK(dlsym(lib, "_ZN3hoc6config20default_halcyra_homeEv") == NULL, "internal symbols stay hidden");

    {
        HyCallStatus bs = {0};
        HyBuffer a = ((HyBuffer(*)(uint64_t, HyCallStatus*))sym("halcyra_bridge_buffer_alloc"))(16, &bs);
        CHECK(bs.code == 0 && a.len == 0 && a.capacity == 16, "alloc");
        a.data[0] = 'x';
        a.len = 1;
        HyBuffer g = ((HyBuffer(*)(HyBuffer, uint64_t, HyCallStatus*))sym("halcyra_bridge_buffer_reserve"))(a, 100, &bs);
        CHECK(bs.code == 0 && g.len == 1 && g.capacity == 101 && g.data[0] == 'x', "reserve keeps the bytes and grows");
        buffer_free(g, &bs);
    }

    HyEventCallbackVTable vt = {cb_free, cb_clone, cb_event, cb_error};
    ((void (*)(const HyEventCallbackVTable*))sym("halcyra_bridge_init_callback_vtable_eventcallback"))(&vt);

    uint64_t (*get_status)(void) = (uint64_t(*)(void))sym("halcyra_bridge_get_server_status");
    uint64_t (*get_routes)(void) = (uint64_t(*)(void))sym("halcyra_bridge_get_routes");
    uint64_t (*restart)(HyBuffer) = (uint64_t(*)(HyBuffer))sym("halcyra_bridge_restart_service");
    uint64_t (*verify)(HyBuffer) = (uint64_t(*)(HyBuffer))sym("halcyra_bridge_verify_client");
    uint64_t (*logs)(HyBuffer, uint32_t) = (uint64_t(*)(HyBuffer, uint32_t))sym("halcyra_bridge_get_recent_logs");
    uint64_t (*subscribe)(uint64_t) = (uint64_t(*)(uint64_t))sym("halcyra_bridge_subscribe_events");
    void (*init)(HyBuffer, HyCallStatus*) = (void (*)(HyBuffer, HyCallStatus*))sym("halcyra_bridge_init_runtime");

    HyCallStatus st;
    uint8_t want[512];
    size_t n;

    /* Before init: requests fail without connecting; logs still answer. */
    HyBuffer b = run_buffer(get_status(), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "Runtime not initialized");
    CHECK(st.code == 1 && same(st.error_buf, want, n), "status before init: code %d", st.code);
    buffer_free(st.error_buf, &st);
    run_void(subscribe(99), &st);
    CHECK(st.code == 1 && released == 1, "subscribe before init releases the callback once (code %d, released %d)", st.code, released);
    buffer_free(st.error_buf, &st);
    b = run_buffer(logs(text_buf("hub"), 50), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "Logs for hub not implemented in backend");
    CHECK(st.code == 0 && same(b, want, n), "recent logs");
    buffer_free(b, &st);

    /* The daemon. */
    listen_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {0};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path);
    if (bind(listen_fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listen_fd, 16) != 0) return 1;
    pthread_t daemon;
    pthread_create(&daemon, NULL, daemon_main, NULL);

    memset(&st, 0, sizeof st);
    init(text_buf(sock_path), &st);
    CHECK(st.code == 0, "init");
    init(text_buf("/other.sock"), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "Already initialized");
    CHECK(st.code == 1 && same(st.error_buf, want, n), "second init");
    buffer_free(st.error_buf, &st);

    b = run_buffer(get_status(), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "a");
    n += put_text(want + n, "Failed(\"x\\\"y\")");
    memcpy(want + n, "\xff\xff\xff\xff\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x03", 16);
    n += 16;
    CHECK(st.code == 0 && same(b, want, n), "server status bytes (code %d)", st.code);
    if (!same(b, want, n)) dump("server status", b);
    buffer_free(b, &st);

    b = run_buffer(get_routes(), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 6;
    n += put_text(want + n, "claude");
    n += put_text(want + n, "s");
    n += put_text(want + n, "up");
    CHECK(st.code == 0 && same(b, want, n), "routes bytes");
    buffer_free(b, &st);

    const uint8_t seven[] = {0, 0, 0, 7};
    b = run_buffer(verify(bytes_buf(seven, 4)), &st);
    const char* bad_kind = "Failed to convert arg 'kind':\nInvalid FfiClientKind enum value: 7";
    CHECK(st.code == 2 && same(st.error_buf, (const uint8_t*)bad_kind, strlen(bad_kind)), "verify with kind 7");
    buffer_free(st.error_buf, &st);
    const uint8_t junk[] = {0, 0, 0, 1, 9};
    b = run_buffer(verify(bytes_buf(junk, 5)), &st);
    const char* junk_msg = "Failed to convert arg 'kind':\njunk data left in buffer after lifting (count: 1)";
    CHECK(st.code == 2 && same(st.error_buf, (const uint8_t*)junk_msg, strlen(junk_msg)), "verify with junk");
    buffer_free(st.error_buf, &st);
    const uint8_t claude[] = {0, 0, 0, 1};
    b = run_buffer(verify(bytes_buf(claude, 4)), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    want[n++] = 0;
    n += put_text(want + n, "3 non-mux");
    CHECK(st.code == 0 && same(b, want, n), "verify bytes");
    buffer_free(b, &st);

    run_void(restart(text_buf("bad")), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "no such service");
    CHECK(st.code == 1 && same(st.error_buf, want, n), "restart refused by the daemon fails with its message");
    buffer_free(st.error_buf, &st);
    run_void(restart(text_buf("good")), &st);
    CHECK(st.code == 0, "restart accepted");

    /* A call cancelled while it waits on the daemon: the pending
     * continuation is told ready, and completing gives the cancelled code. */
    {
        uint64_t h = restart(text_buf("slow"));
        poll_fn poll = (poll_fn)sym("halcyra_bridge_future_poll_void");
        int before = 1;
        /* Poll until the call waits on the daemon's silence. */
        for (int round = 0; round < 20 && before == 1; round++) {
            pthread_mutex_lock(&mu);
            woken = -1;
            pthread_mutex_unlock(&mu);
            poll(h, continuation, 7);
            usleep(100 * 1000);
            pthread_mutex_lock(&mu);
            before = woken;
            pthread_mutex_unlock(&mu);
        }
        CHECK(before == -1, "slow restart still pending (%d)", before);
        ((void (*)(uint64_t))sym("halcyra_bridge_future_cancel_void"))(h);
        pthread_mutex_lock(&mu);
        while (woken < 0) pthread_cond_wait(&cv, &mu);
        int after = woken;
        pthread_mutex_unlock(&mu);
        CHECK(after == 0, "cancel wakes the waiting caller with ready");
        memset(&st, 0, sizeof st);
        ((void (*)(uint64_t, HyCallStatus*))sym("halcyra_bridge_future_complete_void"))(h, &st);
        CHECK(st.code == 3, "cancelled code %d", st.code);
        ((void (*)(uint64_t))sym("halcyra_bridge_future_free_void"))(h);
    }

    /* The event feed: reply line, event without its CR, a 20000-byte line,
     * then "Stream closed" and one release. */
    run_void(subscribe(42), &st);
    CHECK(st.code == 0, "subscribe");
    wait_released(2);
    CHECK(events == 3, "three events, got %d", events);
    CHECK(strcmp(first_events[0], "{\"status\":\"Ok\"}") == 0, "first event %s", first_events[0]);
    CHECK(strcmp(first_events[1], "{\"type\":\"StateChange\",\"payload\":{\"service\":\"s\",\"from\":\"a\",\"to\":\"b\"}}") == 0,
          "second event %s", first_events[1]);
    CHECK(event_len[2] == 20000, "long event length %zu", event_len[2]);
    CHECK(strcmp(error_text, "Stream closed") == 0, "stream end: %s", error_text);

    /* Run detail of a refused id: only the id. */
    HyBuffer (*detail_at)(HyBuffer, HyBuffer, HyCallStatus*) =
        (HyBuffer(*)(HyBuffer, HyBuffer, HyCallStatus*))sym("halcyra_bridge_load_run_detail_at");
    b = detail_at(text_buf("/nonexistent"), text_buf(".."), &st);
    const uint8_t detail_want[] = {0, 0, 0, 2, '.', '.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CHECK(st.code == 0 && same(b, detail_want, sizeof detail_want), "refused run detail");
    buffer_free(b, &st);

    /* Snapshot of a root that does not exist: a snapshot, not an error. */
    HyBuffer (*snapshot_at)(HyBuffer, HyBuffer, HyCallStatus*) =
        (HyBuffer(*)(HyBuffer, HyBuffer, HyCallStatus*))sym("halcyra_bridge_load_mission_control_snapshot_at");
    b = snapshot_at(text_buf("/nonexistent/cp"), text_buf("/nonexistent/art"), &st);
    CHECK(st.code == 0 && b.len > 40, "snapshot of a missing root");
    if (b.len > 4) {
        uint32_t stamp = ((uint32_t)b.data[0] << 24) | ((uint32_t)b.data[1] << 16) | ((uint32_t)b.data[2] << 8) | b.data[3];
        CHECK(stamp >= 25 && stamp <= 35 && b.data[4 + 4] == '-', "generated_at text");
        /* The record ends with the artifact root and its presence flag. */
        const char* art = "/nonexistent/art";
        size_t al = strlen(art);
        CHECK(b.len > al + 6 && b.data[b.len - 1] == 0 && memcmp(b.data + b.len - 1 - al, art, al) == 0 &&
                  b.data[b.len - 2 - al - 4] == 1,
              "data quality tail");
    }
    buffer_free(b, &st);

    shutdown(listen_fd, SHUT_RDWR);
    close(listen_fd);
    pthread_join(daemon, NULL);
    unlink(sock_path);

    /* With the daemon gone: requests fail promptly with the connect error,
     * and a subscription reports it once through on_error, then releases. */
    b = run_buffer(get_status(), &st);
    n = 0;
    want[n++] = 0; want[n++] = 0; want[n++] = 0; want[n++] = 1;
    n += put_text(want + n, "No such file or directory (os error 2)");
    CHECK(st.code == 1 && same(st.error_buf, want, n), "status without a daemon (code %d)", st.code);
    buffer_free(st.error_buf, &st);
    error_text[0] = 0;
    run_void(subscribe(77), &st);
    CHECK(st.code == 0, "subscribe without a daemon still starts");
    wait_released(3);
    CHECK(strcmp(error_text, "No such file or directory (os error 2)") == 0, "connect error: %s", error_text);
    CHECK(events == 3, "no events without a daemon");
    rmdir(dir);
    dlclose(lib);
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("bridge harness: all checks passed\n");
    return 0;
}
