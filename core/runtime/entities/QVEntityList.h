#pragma once
// The intrusive list that holds entities (registries, an agent's
// subscriptions, a scheduler's children), linked through the entities' next
// and prev fields. An entity is in at most one such list at a time. The list
// holds one reference on each entity it lists: removing and deleting an
// entity releases that reference. It does not lock: its owner does.

#include <cstdint>

class CQVEntity;

struct SQVEntityList {
  CQVEntity* first = nullptr;
  CQVEntity* last = nullptr;
  int32_t count = 0;

  SQVEntityList() = default;
  SQVEntityList(const SQVEntityList&) = delete;
  SQVEntityList& operator=(const SQVEntityList&) = delete;

  // Links the entity at the tail; the list takes over one reference the
  // caller holds (AddRef first to keep your own).
  void PushBack(CQVEntity* entity);
  // Unlinks the entity; true when it was in the list. The list's reference
  // passes to the caller.
  bool Remove(CQVEntity* entity);
  // Unlinks the entity and releases the list's reference; true when found.
  bool RemoveAndDelete(CQVEntity* entity);
  // Releases every entity, head first, and zeroes the header.
  void DeleteAll();
  bool Contains(const CQVEntity* entity) const;
  // The first entity with this id / exact name, or null.
  CQVEntity* FindById(int32_t id) const;
  CQVEntity* FindByName(const char* name) const;
};
