/*
 * Each set is a tree in parent whose root points to itself, and size is kept up to date only at
 * roots. Both constructors start with every element alone; unite links roots, and the lookups
 * shorten paths as they go. Ids from setIds describe the sets at that moment, so a later unite
 * makes them stale.
 */
#include "mesh/UnionFind.h"

#include "mesh/MaskUtils.h"

#include <utility>

UnionFind::UnionFind(int count)
    : parent(new int[size_t(count > 0 ? count : 0)]), size(new int[size_t(count > 0 ? count : 0)]), count(count),
      ownsArrays(true)
{
    GeometryStack2::fillIdentity(count, parent);
    GeometryStack2::fillValue(count, size, 1);
}

UnionFind::UnionFind(int count, int* parentArray, int* sizeArray)
    : parent(parentArray), size(sizeArray), count(count), ownsArrays(false)
{
    GeometryStack2::fillIdentity(count, parent);
    GeometryStack2::fillValue(count, size, 1);
}

UnionFind::~UnionFind()
{
    if (ownsArrays) {
        delete[] parent;
        delete[] size;
    }
}

int UnionFind::find(int element)
{
    while (parent[element] != element) {
        // On the chain 3, 2, 1, 0, looking up 3 links 3 to 1, then steps to 1 and on to root 0.
        parent[element] = parent[parent[element]];
        element = parent[element];
    }
    return element;
}

bool UnionFind::same(int a, int b)
{
    return find(a) == find(b);
}

void UnionFind::unite(int a, int b)
{
    int ra = find(a);
    int rb = find(b);
    if (ra == rb)
        return;
    if (size[ra] < size[rb])
        std::swap(ra, rb);
    parent[rb] = ra;
    // The entry at rb goes stale here, which is harmless because only roots are compared.
    size[ra] += size[rb];
}

int UnionFind::rootCount() const
{
    int roots = 0;
    for (int i = 0; i < count; ++i)
        roots += parent[i] == i;
    return roots;
}

void UnionFind::setIds(QVector<int>& ids, int& setCount)
{
    // Numbers go to roots in ascending order; an array indexed by element
    // serves as the root-to-number map.
    QVector<int> rootNumber(count, -1);
    setCount = 0;
    for (int i = 0; i < count; ++i)
        if (parent[i] == i)
            rootNumber[i] = setCount++;
    ids.resize(count);
    // find rewrites only non-root entries, so rootNumber stays valid during this pass. With roots
    // 1 and 2, members of 1 get id 0 and members of 2 get id 1.
    for (int i = 0; i < count; ++i)
        ids[i] = rootNumber[find(i)];
}

void UnionFind::setIdsAndRows(QVector<int>& ids, Velm::VCompressedRows<int>& rows)
{
    int setCount = 0;
    setIds(ids, setCount);
    rows = GeometryStack2::groupByValue(ids, setCount);
}
