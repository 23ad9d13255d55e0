// Which wire member carries which action kind. Each row names the domain
// kind, the wire message and its field in the `Action` one-of. The rows are
// grouped by shape, so the kinds whose fields follow one pattern share one
// conversion, and both directions are generated from the same rows: a kind
// missing here fails to compile on the way out (the visit has no overload)
// and warns on the way in (the switch misses a case).
#pragma once

// Members without fields.
#define KORRIN_EMPTY_ACTIONS(X)                                                   \
    X(Quit, QuitAction, quit_action)                                              \
    X(FocusNextPane, FocusNextPaneAction, focus_next_pane_action)                 \
    X(FocusPreviousPane, FocusPreviousPaneAction, focus_previous_pane_action)     \
    X(SwitchFocus, SwitchFocusAction, switch_focus_action)                        \
    X(MovePaneBackwards, MovePaneBackwardsAction, move_pane_backwards_action)     \
    X(ClearScreen, ClearScreenAction, clear_screen_action)                        \
    X(DumpLayout, DumpLayoutAction, dump_layout_action)                           \
    X(ScrollUp, ScrollUpAction, scroll_up_action)                                 \
    X(ScrollDown, ScrollDownAction, scroll_down_action)                           \
    X(ScrollToBottom, ScrollToBottomAction, scroll_to_bottom_action)              \
    X(ScrollToTop, ScrollToTopAction, scroll_to_top_action)                       \
    X(PageScrollUp, PageScrollUpAction, page_scroll_up_action)                    \
    X(PageScrollDown, PageScrollDownAction, page_scroll_down_action)              \
    X(HalfPageScrollUp, HalfPageScrollUpAction, half_page_scroll_up_action)       \
    X(HalfPageScrollDown, HalfPageScrollDownAction, half_page_scroll_down_action) \
    X(ToggleFocusFullscreen, ToggleFocusFullscreenAction, toggle_focus_fullscreen_action) \
    X(TogglePaneFrames, TogglePaneFramesAction, toggle_pane_frames_action)        \
    X(ToggleActiveSyncTab, ToggleActiveSyncTabAction, toggle_active_sync_tab_action) \
    X(TogglePaneEmbedOrFloating, TogglePaneEmbedOrFloatingAction, toggle_pane_embed_or_floating_action) \
    X(ToggleFloatingPanes, ToggleFloatingPanesAction, toggle_floating_panes_action) \
    X(CloseFocus, CloseFocusAction, close_focus_action)                           \
    X(UndoRenamePane, UndoRenamePaneAction, undo_rename_pane_action)              \
    X(NoOp, NoOpAction, no_op_action)                                             \
    X(GoToNextTab, GoToNextTabAction, go_to_next_tab_action)                      \
    X(GoToPreviousTab, GoToPreviousTabAction, go_to_previous_tab_action)          \
    X(CloseTab, CloseTabAction, close_tab_action)                                 \
    X(ToggleTab, ToggleTabAction, toggle_tab_action)                              \
    X(UndoRenameTab, UndoRenameTabAction, undo_rename_tab_action)                 \
    X(Detach, DetachAction, detach_action)                                        \
    X(Copy, CopyAction, copy_action)                                              \
    X(Confirm, ConfirmAction, confirm_action)                                     \
    X(Deny, DenyAction, deny_action)                                              \
    X(ToggleMouseMode, ToggleMouseModeAction, toggle_mouse_mode_action)           \
    X(PreviousSwapLayout, PreviousSwapLayoutAction, previous_swap_layout_action)  \
    X(NextSwapLayout, NextSwapLayoutAction, next_swap_layout_action)              \
    X(QueryTabNames, QueryTabNamesAction, query_tab_names_action)                 \
    X(BreakPane, BreakPaneAction, break_pane_action)                              \
    X(BreakPaneRight, BreakPaneRightAction, break_pane_right_action)              \
    X(BreakPaneLeft, BreakPaneLeftAction, break_pane_left_action)                 \
    X(ListClients, ListClientsAction, list_clients_action)                        \
    X(TogglePanePinned, TogglePanePinnedAction, toggle_pane_pinned_action)        \
    X(TogglePaneInGroup, TogglePaneInGroupAction, toggle_pane_in_group_action)    \
    X(ToggleGroupMarking, ToggleGroupMarkingAction, toggle_group_marking_action)  \
    X(SaveSession, SaveSessionAction, save_session_action)                        \
    X(SetDarkTheme, SetDarkThemeAction, set_dark_theme_action)                    \
    X(SetLightTheme, SetLightThemeAction, set_light_theme_action)                 \
    X(ToggleTheme, ToggleThemeAction, toggle_theme_action)                        \
    X(CopyPaneScrollback, CopyPaneScrollbackAction, copy_pane_scrollback_action)  \
    X(PanelsNext, PanelsNextAction, panels_next_action)                           \
    X(PanelsPrevious, PanelsPreviousAction, panels_previous_action)

// Members whose one field is the pane they act on, which must be present.
#define KORRIN_PANE_ACTIONS(X)                                                    \
    X(TogglePaneBorderless, TogglePaneBorderlessAction, toggle_pane_borderless_action) \
    X(ScrollUpByPaneId, ScrollUpByPaneIdAction, scroll_up_by_pane_id_action)      \
    X(ScrollDownByPaneId, ScrollDownByPaneIdAction, scroll_down_by_pane_id_action) \
    X(ScrollToTopByPaneId, ScrollToTopByPaneIdAction, scroll_to_top_by_pane_id_action) \
    X(ScrollToBottomByPaneId, ScrollToBottomByPaneIdAction, scroll_to_bottom_by_pane_id_action) \
    X(PageScrollUpByPaneId, PageScrollUpByPaneIdAction, page_scroll_up_by_pane_id_action) \
    X(PageScrollDownByPaneId, PageScrollDownByPaneIdAction, page_scroll_down_by_pane_id_action) \
    X(HalfPageScrollUpByPaneId, HalfPageScrollUpByPaneIdAction, half_page_scroll_up_by_pane_id_action) \
    X(HalfPageScrollDownByPaneId, HalfPageScrollDownByPaneIdAction, half_page_scroll_down_by_pane_id_action) \
    X(MovePaneBackwardsByPaneId, MovePaneBackwardsByPaneIdAction, move_pane_backwards_by_pane_id_action) \
    X(ClearScreenByPaneId, ClearScreenByPaneIdAction, clear_screen_by_pane_id_action) \
    X(ToggleFocusFullscreenByPaneId, ToggleFullscreenByPaneIdAction, toggle_fullscreen_by_pane_id_action) \
    X(TogglePaneEmbedOrFloatingByPaneId, TogglePaneEmbedOrFloatingByPaneIdAction, toggle_pane_embed_or_floating_by_pane_id_action) \
    X(CloseFocusByPaneId, CloseFocusByPaneIdAction, close_focus_by_pane_id_action) \
    X(UndoRenamePaneByPaneId, UndoRenamePaneByPaneIdAction, undo_rename_pane_by_pane_id_action) \
    X(TogglePanePinnedByPaneId, TogglePanePinnedByPaneIdAction, toggle_pane_pinned_by_pane_id_action) \
    X(FocusPaneByPaneId, FocusPaneByPaneIdAction, focus_pane_by_pane_id_action)

// Members whose one field is the 64-bit `id` of a tab.
#define KORRIN_TAB_ID_ACTIONS(X)                                                  \
    X(GoToTabById, GoToTabByIdAction, go_to_tab_by_id_action)                     \
    X(CloseTabById, CloseTabByIdAction, close_tab_by_id_action)                   \
    X(UndoRenameTabByTabId, UndoRenameTabByTabIdAction, undo_rename_tab_by_tab_id_action) \
    X(ToggleActiveSyncTabByTabId, ToggleActiveSyncTabByTabIdAction, toggle_active_sync_tab_by_tab_id_action) \
    X(ToggleFloatingPanesByTabId, ToggleFloatingPanesByTabIdAction, toggle_floating_panes_by_tab_id_action) \
    X(PreviousSwapLayoutByTabId, PreviousSwapLayoutByTabIdAction, previous_swap_layout_by_tab_id_action) \
    X(NextSwapLayoutByTabId, NextSwapLayoutByTabIdAction, next_swap_layout_by_tab_id_action)

// Members whose one field is an optional 32-bit `tab_id`.
#define KORRIN_OPTIONAL_TAB_ACTIONS(X)                                            \
    X(ShowFloatingPanes, ShowFloatingPanesAction, show_floating_panes_action)     \
    X(HideFloatingPanes, HideFloatingPanesAction, hide_floating_panes_action)     \
    X(AreFloatingPanesVisible, AreFloatingPanesVisibleAction, are_floating_panes_visible_action)

// Members with fields of their own, converted one by one.
#define KORRIN_CUSTOM_ACTIONS(X)                                                  \
    X(Write, WriteAction, write_action)                                           \
    X(WriteChars, WriteCharsAction, write_chars_action)                           \
    X(WriteToPaneId, WriteToPaneIdAction, write_to_pane_id_action)                \
    X(WriteCharsToPaneId, WriteCharsToPaneIdAction, write_chars_to_pane_id_action) \
    X(Paste, PasteAction, paste_action)                                           \
    X(PaneNameInput, PaneNameInputAction, pane_name_input_action)                 \
    X(TabNameInput, TabNameInputAction, tab_name_input_action)                    \
    X(SearchInput, SearchInputAction, search_input_action)                        \
    X(SwitchToMode, SwitchToModeAction, switch_to_mode_action)                    \
    X(SwitchModeForAllClients, SwitchModeForAllClientsAction, switch_mode_for_all_clients_action) \
    X(Search, SearchAction, search_action)                                        \
    X(SearchToggleOption, SearchToggleOptionAction, search_toggle_option_action)  \
    X(MouseEvent, MouseEventAction, mouse_event_action)                           \
    X(ScrollUpAt, ScrollUpAtAction, scroll_up_at_action)                          \
    X(ScrollDownAt, ScrollDownAtAction, scroll_down_at_action)                    \
    X(Resize, ResizeAction, resize_action)                                        \
    X(MoveFocus, MoveFocusAction, move_focus_action)                              \
    X(MoveFocusOrTab, MoveFocusOrTabAction, move_focus_or_tab_action)             \
    X(MovePane, MovePaneAction, move_pane_action)                                 \
    X(DumpScreen, DumpScreenAction, dump_screen_action)                           \
    X(EditScrollback, EditScrollbackAction, edit_scrollback_action)               \
    X(ResizeByPaneId, ResizeByPaneIdAction, resize_by_pane_id_action)             \
    X(MovePaneByPaneId, MovePaneByPaneIdAction, move_pane_by_pane_id_action)      \
    X(EditScrollbackByPaneId, EditScrollbackByPaneIdAction, edit_scrollback_by_pane_id_action) \
    X(SetPaneBorderless, SetPaneBorderlessAction, set_pane_borderless_action)     \
    X(SetPaneColor, SetPaneColorAction, set_pane_color_action)                    \
    X(RenamePaneByPaneId, RenamePaneByPaneIdAction, rename_pane_by_pane_id_action) \
    X(StackPanes, StackPanesAction, stack_panes_action)                           \
    X(ChangeFloatingPaneCoordinates, ChangeFloatingPaneCoordinatesAction, change_floating_pane_coordinates_action) \
    X(CloseTerminalPane, CloseTerminalPaneAction, close_terminal_pane_action)     \
    X(ClosePluginPane, ClosePluginPaneAction, close_plugin_pane_action)           \
    X(FocusTerminalPaneWithId, FocusTerminalPaneWithIdAction, focus_terminal_pane_with_id_action) \
    X(FocusPluginPaneWithId, FocusPluginPaneWithIdAction, focus_plugin_pane_with_id_action) \
    X(RenameTerminalPane, RenameTerminalPaneAction, rename_terminal_pane_action)  \
    X(RenamePluginPane, RenamePluginPaneAction, rename_plugin_pane_action)        \
    X(NewPane, NewPaneAction, new_pane_action)                                    \
    X(NewBlockingPane, NewBlockingPaneAction, new_blocking_pane_action)           \
    X(EditFile, EditFileAction, edit_file_action)                                 \
    X(NewFloatingPane, NewFloatingPaneAction, new_floating_pane_action)           \
    X(NewTiledPane, NewTiledPaneAction, new_tiled_pane_action)                    \
    X(NewInPlacePane, NewInPlacePaneAction, new_in_place_pane_action)             \
    X(NewStackedPane, NewStackedPaneAction, new_stacked_pane_action)              \
    X(Run, RunAction, run_action)                                                 \
    X(GoToTab, GoToTabAction, go_to_tab_action)                                   \
    X(GoToTabName, GoToTabNameAction, go_to_tab_name_action)                      \
    X(MoveTab, MoveTabAction, move_tab_action)                                    \
    X(RenameTab, RenameTabAction, rename_tab_action)                              \
    X(RenameTabById, RenameTabByIdAction, rename_tab_by_id_action)                \
    X(MoveTabByTabId, MoveTabByTabIdAction, move_tab_by_tab_id_action)            \
    X(CloseTabByIdIfName, CloseTabByIdIfNameAction, close_tab_by_id_if_name_action) \
    X(CloseTabByIdIfNameIfQuiescent, CloseTabByIdIfNameIfQuiescentAction, close_tab_by_id_if_name_if_quiescent_action) \
    X(ListPanes, ListPanesAction, list_panes_action)                              \
    X(ListTabs, ListTabsAction, list_tabs_action)                                 \
    X(CurrentTabInfo, CurrentTabInfoAction, current_tab_info_action)              \
    X(PanelsSetScope, PanelsSetScopeAction, panels_set_scope_action)              \
    X(RenameSession, RenameSessionAction, rename_session_action)                  \
    X(SwitchSession, SwitchSessionAction, switch_session_action)                  \
    X(LaunchOrFocusPlugin, LaunchOrFocusPluginAction, launch_or_focus_plugin_action) \
    X(LaunchPlugin, LaunchPluginAction, launch_plugin_action)                     \
    X(NewTiledPluginPane, NewTiledPluginPaneAction, new_tiled_plugin_pane_action) \
    X(NewFloatingPluginPane, NewFloatingPluginPaneAction, new_floating_plugin_pane_action) \
    X(NewInPlacePluginPane, NewInPlacePluginPaneAction, new_in_place_plugin_pane_action) \
    X(StartOrReloadPlugin, StartOrReloadPluginAction, start_or_reload_plugin_action) \
    X(CliPipe, CliPipeAction, cli_pipe_action)                                    \
    X(KeybindPipe, KeybindPipeAction, keybind_pipe_action)                        \
    X(NewTab, NewTabAction, new_tab_action)                                       \
    X(OverrideLayout, OverrideLayoutAction, override_layout_action)               \
    X(SkipConfirm, SkipConfirmAction, skip_confirm_action)
