#include "core/runtime/entities/QVEntityList.h"

#include <cstring>

#include "core/runtime/entities/QVEntity.h"

void SQVEntityList::PushBack(CQVEntity* entity) {
  entity->next = nullptr;
  entity->prev = last;
  if (last != nullptr) {
    last->next = entity;
  } else {
    first = entity;
  }
  last = entity;
  ++count;
}

bool SQVEntityList::Contains(const CQVEntity* entity) const {
  for (const CQVEntity* e = first; e != nullptr; e = e->next) {
    if (e == entity) return true;
  }
  return false;
}

bool SQVEntityList::Remove(CQVEntity* entity) {
  if (entity == nullptr || !Contains(entity)) {
    return false;
  }
  if (entity->prev != nullptr) {
    entity->prev->next = entity->next;
  } else {
    first = entity->next;
  }
  if (entity->next != nullptr) {
    entity->next->prev = entity->prev;
  } else {
    last = entity->prev;
  }
  entity->next = nullptr;
  entity->prev = nullptr;
  --count;
  return true;
}

bool SQVEntityList::RemoveAndDelete(CQVEntity* entity) {
  if (!Remove(entity)) {
    return false;
  }
  entity->Release();
  return true;
}

void SQVEntityList::DeleteAll() {
  while (first != nullptr) {
    RemoveAndDelete(first);
  }
  first = last = nullptr;
  count = 0;
}

CQVEntity* SQVEntityList::FindById(int32_t id) const {
  for (CQVEntity* e = first; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

CQVEntity* SQVEntityList::FindByName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (CQVEntity* e = first; e != nullptr; e = e->next) {
    if (std::strncmp(e->name, name, kQVNameChars) == 0) return e;
  }
  return nullptr;
}
