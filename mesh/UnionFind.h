#pragma once
// Disjoint sets over the elements 0 .. count - 1 with path halving and union
// by size; the manifold check and the topology repair group polygons and
// corners with it.
//
// Contract: either owns its two arrays, or works over caller-owned scratch
// arrays of at least count entries (so that one pair of buffers serves many
// small structures in turn without allocating). Element arguments must lie in
// 0 .. count - 1. Not copyable; one thread at a time.

#include "mesh/VCompressedRows.h"

#include <QVector>

class UnionFind
{
public:
    explicit UnionFind(int count);
    UnionFind(int count, int* parentArray, int* sizeArray);
    ~UnionFind();
    UnionFind(const UnionFind&) = delete;
    UnionFind& operator=(const UnionFind&) = delete;

    // Root of the element's set; halves the path on the way.
    int find(int element);
    bool same(int a, int b);
    // Joins the sets of a and b, which must differ. The larger set's root
    // stays root; on equal sizes the root of a's set does.
    void unite(int a, int b);
    int rootCount() const;
    // ids[i]: number of i's set, sets numbered in ascending order of their
    // roots; setCount: the number of sets.
    void setIds(QVector<int>& ids, int& setCount);
    // setIds, and the ascending members of every set as one row per set.
    void setIdsAndRows(QVector<int>& ids, Velm::VCompressedRows<int>& rows);

    int* parent = nullptr;
    int* size = nullptr;
    int count = 0;
    bool ownsArrays = false;
};
