// GoogleMock stand-ins for the graph's seeking, control and event
// interfaces, for tests that force what the engine answers. Not counted:
// they live on the test's stack.
#pragma once

#include <gmock/gmock.h>

#include "platform/MediaGraph.h"

class MockSeeking : public IMediaSeeking {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, SetTimeFormat, (const GUID*), (override));
  MOCK_METHOD(HRESULT, GetTimeFormat, (GUID*), (override));
  MOCK_METHOD(HRESULT, GetDuration, (LONGLONG*), (override));
  MOCK_METHOD(HRESULT, SetPositions, (LONGLONG*, DWORD, LONGLONG*, DWORD), (override));
};

class MockControl : public IMediaControl {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, Run, (), (override));
  MOCK_METHOD(HRESULT, Pause, (), (override));
  MOCK_METHOD(HRESULT, Stop, (), (override));
  MOCK_METHOD(HRESULT, GetState, (LONG, OAFilterState*), (override));
};

class MockEvent : public IMediaEvent {
 public:
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(ULONG, AddRef, (), (override));
  MOCK_METHOD(ULONG, Release, (), (override));
  MOCK_METHOD(HRESULT, WaitForCompletion, (LONG, LONG*), (override));
};
