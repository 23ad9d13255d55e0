/* The C interface of libhalcyra_bridge: the multiplexer daemon's requests
 * and event feed, and the mission-control snapshot and run drill-down.
 *
 * Every compound value crosses as one HyBuffer in the serialised form:
 * integers and floats big-endian, texts and lists with a signed 32-bit
 * big-endian length, optionals as a 0/1 byte, records field by field,
 * enumerations as a signed 32-bit variant number counting from 1.
 * Buffers returned by the library belong to the caller, who gives them back
 * with halcyra_bridge_buffer_free; buffers passed in are taken over. */
#ifndef HALCYRA_BRIDGE_H
#define HALCYRA_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HyBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
} HyBuffer;

/* code: 0 success, 1 the function's own error (error_buf holds the
 * serialised MuxError), 2 internal error (error_buf holds UTF-8 text),
 * 3 cancelled. */
typedef struct HyCallStatus {
    int8_t code;
    HyBuffer error_buf;
} HyCallStatus;

/* poll_result: 0 ready, 1 poll again. */
typedef void (*HyFutureContinuation)(uint64_t callback_data, int8_t poll_result);

typedef void (*HyCallbackFree)(uint64_t handle);
typedef uint64_t (*HyCallbackClone)(uint64_t handle);
typedef void (*HyCallbackTextMethod)(uint64_t handle, HyBuffer text, void* out_return, HyCallStatus* status);

typedef struct HyEventCallbackVTable {
    HyCallbackFree free;
    HyCallbackClone clone;
    HyCallbackTextMethod on_event;
    HyCallbackTextMethod on_error;
} HyEventCallbackVTable;

uint32_t halcyra_bridge_contract_version(void);
uint16_t halcyra_bridge_checksum_get_recent_logs(void);
uint16_t halcyra_bridge_checksum_get_routes(void);
uint16_t halcyra_bridge_checksum_get_server_status(void);
uint16_t halcyra_bridge_checksum_init_runtime(void);
uint16_t halcyra_bridge_checksum_load_mission_control_snapshot(void);
uint16_t halcyra_bridge_checksum_load_mission_control_snapshot_at(void);
uint16_t halcyra_bridge_checksum_load_run_detail(void);
uint16_t halcyra_bridge_checksum_load_run_detail_at(void);
uint16_t halcyra_bridge_checksum_restart_service(void);
uint16_t halcyra_bridge_checksum_subscribe_events(void);
uint16_t halcyra_bridge_checksum_verify_client(void);
uint16_t halcyra_bridge_checksum_eventcallback_on_event(void);
uint16_t halcyra_bridge_checksum_eventcallback_on_error(void);

void halcyra_bridge_init_callback_vtable_eventcallback(const HyEventCallbackVTable* vtable);

HyBuffer halcyra_bridge_buffer_from_bytes(const uint8_t* data, int32_t len, HyCallStatus* status);
HyBuffer halcyra_bridge_buffer_alloc(uint64_t size, HyCallStatus* status);
HyBuffer halcyra_bridge_buffer_reserve(HyBuffer buf, uint64_t additional, HyCallStatus* status);
void halcyra_bridge_buffer_free(HyBuffer buf, HyCallStatus* status);

/* Synchronous functions. */
void halcyra_bridge_init_runtime(HyBuffer socket_path, HyCallStatus* status);
HyBuffer halcyra_bridge_load_mission_control_snapshot(HyCallStatus* status);
HyBuffer halcyra_bridge_load_mission_control_snapshot_at(HyBuffer state_root, HyBuffer artifact_root, HyCallStatus* status);
HyBuffer halcyra_bridge_load_run_detail(HyBuffer run_id, HyCallStatus* status);
HyBuffer halcyra_bridge_load_run_detail_at(HyBuffer state_root, HyBuffer run_id, HyCallStatus* status);

/* Asynchronous functions: each returns a future handle, driven with the
 * future entries of its result kind (buffer, or void for none). */
uint64_t halcyra_bridge_get_server_status(void);
uint64_t halcyra_bridge_get_routes(void);
uint64_t halcyra_bridge_restart_service(HyBuffer name);
uint64_t halcyra_bridge_verify_client(HyBuffer kind);
uint64_t halcyra_bridge_get_recent_logs(HyBuffer service, uint32_t lines);
uint64_t halcyra_bridge_subscribe_events(uint64_t callback);

#define HY_FUTURE_ENTRIES(kind, type)                                                                  \
    void halcyra_bridge_future_poll_##kind(uint64_t handle, HyFutureContinuation cb, uint64_t data);  \
    type halcyra_bridge_future_complete_##kind(uint64_t handle, HyCallStatus* status);               \
    void halcyra_bridge_future_cancel_##kind(uint64_t handle);                                       \
    void halcyra_bridge_future_free_##kind(uint64_t handle);

HY_FUTURE_ENTRIES(u8, uint8_t)
HY_FUTURE_ENTRIES(i8, int8_t)
HY_FUTURE_ENTRIES(u16, uint16_t)
HY_FUTURE_ENTRIES(i16, int16_t)
HY_FUTURE_ENTRIES(u32, uint32_t)
HY_FUTURE_ENTRIES(i32, int32_t)
HY_FUTURE_ENTRIES(u64, uint64_t)
HY_FUTURE_ENTRIES(i64, int64_t)
HY_FUTURE_ENTRIES(f32, float)
HY_FUTURE_ENTRIES(f64, double)
HY_FUTURE_ENTRIES(buffer, HyBuffer)
HY_FUTURE_ENTRIES(void, void)

#ifdef __cplusplus
}
#endif

#endif
